#pragma once
// The host-side runs under way, for a debugger's stack: what started each
// ("Call Lua Function 'f'", "On Function 'hf'", "Run Source String") and how
// many levels the Lua stack held then. Kept only while a debugger asks.
#include <string>
#include <vector>

#include <lua.hpp>

namespace zelk {

// Noted without allocating: the kind is a literal, the name copied (cut
// short when long), the text borrowed for as long as the run lasts.
struct HostRun {
  lua_State* L;
  const char* kind;
  char name[64];
  int line;          // the sheet line that started it, 0 when unknown
  int levels;        // the stack levels below it
  const char* text;  // a named chunk's source, which Lua does not keep; or null

  // "Call Lua Function 'f'", "Run Source String".
  std::string Label() const;
};

class RunChain {
 public:
  // Set by the debugger; false costs each run one test.
  static inline bool recording = false;
  // Where the runner says a sheet's action runs; null in the host.
  static inline int (*siteLine)(void* user) = nullptr;
  static inline void* siteUser = nullptr;
  // Counts the runs begun, so that a debugger sees a new one.
  static inline unsigned begun = 0;

  static const std::vector<HostRun>& Runs() { return runs_; }
  static void Push(lua_State* L, const char* kind, const char* name, const char* text);
  // Keeps room for runs nested this deep, so that noting one allocates nothing.
  static void Reserve() { runs_.reserve(256); }
  static void Pop() noexcept;

 private:
  static inline std::vector<HostRun> runs_;
};

// Marks one run while it lasts: `kind` and, when given, 'name'.
class ChainedRun {
 public:
  ChainedRun(lua_State* L, const char* kind, const char* name = nullptr, const char* text = nullptr) {
    if (RunChain::recording && L != nullptr) [[unlikely]] Begin(L, kind, name, text);
  }
  ~ChainedRun() {
    if (pushed_) RunChain::Pop();
  }
  ChainedRun(const ChainedRun&) = delete;
  ChainedRun& operator=(const ChainedRun&) = delete;

 private:
  void Begin(lua_State* L, const char* kind, const char* name, const char* text) noexcept;
  bool pushed_ = false;
};

// The levels of L's stack, found by doubling and halving.
int StackLevels(lua_State* L);

}  // namespace zelk
