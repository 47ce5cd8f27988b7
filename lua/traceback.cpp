#include "lua/traceback.h"

#include <algorithm>
#include <cstring>

namespace zelk {
namespace {

// debug.traceback's shape: the first levels, then the last ones.
constexpr int kFirstLevels = 12;
constexpr int kLastLevels = 10;

// Ends a traceback that would not fit, so that a reader knows levels are missing.
constexpr std::string_view kCutMarker = "\n\t(traceback cut at 4 KB)";

// One buffer for the process: events run on one thread, and each failure
// reads it before anything else can run Lua.
class TracebackText {
 public:
  void Clear() {
    length_ = 0;
    cut_ = false;
  }
  // Room for the marker is kept back, so a cut text always ends with it.
  void Append(std::string_view text) {
    if (cut_) return;
    const std::size_t room = sizeof(text_) - kCutMarker.size() - length_;
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(text_ + length_, text.data(), n);
    length_ += n;
    if (n == text.size()) return;
    std::memcpy(text_ + length_, kCutMarker.data(), kCutMarker.size());
    length_ += kCutMarker.size();
    cut_ = true;
  }
  void AppendNumber(int number) {
    char digits[12];
    int n = 0;
    auto value = static_cast<unsigned>(number < 0 ? -number : number);
    do digits[n++] = static_cast<char>('0' + value % 10); while ((value /= 10) != 0);
    if (number < 0) digits[n++] = '-';
    while (n > 0) Append({&digits[--n], 1});
  }
  std::string_view View() const { return {text_, length_}; }

 private:
  char text_[4096];
  std::size_t length_ = 0;
  bool cut_ = false;
};

TracebackText traceback;

// The levels from `level` up: found by doubling, then halving, so that a
// stack that overflowed is measured in a few thousand steps.
int LevelCount(lua_State* L, int level) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) return 0;
  int low = level, high = level + 1;  // low exists; high is to be tried
  while (lua_getstack(L, high, &ar)) {
    low = high;
    high = low * 2;
  }
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    if (lua_getstack(L, middle, &ar)) low = middle; else high = middle;
  }
  return low - level + 1;
}

void AppendLevel(lua_State* L, int level) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "Snl", &ar)) return;
  traceback.Append("\n\t");
  traceback.Append(ar.short_src);
  traceback.Append(":");
  if (ar.currentline > 0) {
    traceback.AppendNumber(ar.currentline);
    traceback.Append(":");
  }
  if (*ar.namewhat != '\0') {
    traceback.Append(" in function '");
    traceback.Append(ar.name);
    traceback.Append("'");
  } else if (*ar.what == 'm') {
    traceback.Append(" in main chunk");
  } else if (*ar.what == 'C' || *ar.what == 't') {
    traceback.Append(" ?");
  } else {
    traceback.Append(" in function <");
    traceback.Append(ar.short_src);
    traceback.Append(":");
    traceback.AppendNumber(ar.linedefined);
    traceback.Append(">");
  }
}

}  // namespace

// The report words the error value; the detail adds the traceback.
int TracebackHandler(lua_State* L) {
  CollectTraceback(L, 1);
  return 1;
}

void InstallTracebackHandler(lua_State* L) {
  lua_pushcfunction(L, TracebackHandler);
  lua_rawseti(L, LUA_REGISTRYINDEX, kHandlerSlot);
}

void ClearTraceback() { traceback.Clear(); }

void CollectTraceback(lua_State* L, int level) {
  traceback.Clear();
  traceback.Append("stack traceback:");
  int count = LevelCount(L, level);
  for (int i = 0; i < count; ++i) {
    if (i == kFirstLevels && count > kFirstLevels + kLastLevels) {
      traceback.Append("\n\t...");
      i = count - kLastLevels;
    }
    AppendLevel(L, level + i);
  }
}

std::string_view LastTraceback() { return traceback.View(); }

std::string_view TracebackOf(int status, int handler) {
  if (status != LUA_ERRRUN || handler == 0 || traceback.View().empty()) return {};
  return LastTraceback();
}

}  // namespace zelk
