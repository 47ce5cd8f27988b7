#include "hostfunctions/register_function.h"

#include <string>

#include "context/name_path.h"
#include "lua/lua_work.h"

namespace zelk {
namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Lua's funcname: Name {'.' Name} [':' Name]. The name is pasted into source,
// so anything else could smuggle statements of its own into the chunk.
bool IsFunctionName(const std::string& name) {
  bool method = false;
  std::size_t i = 0;
  for (;;) {
    if (i >= name.size() || !IsNameStart(name[i])) return false;
    while (i < name.size() && IsNameChar(name[i])) ++i;
    if (i == name.size()) return true;
    if (method || (name[i] != '.' && name[i] != ':')) return false;
    method = name[i++] == ':';
  }
}

// The name goes in as given; a keyword among its parts fails to load.
std::string WrapperSource(const std::string& name, std::int32_t minimumCount) {
  return "function " + name + " (...)\n" +
         "    if (select('#', ...) < " + std::to_string(minimumCount) + ") then\n" +
         "        error('Called " + name + " with too few parameters')\n" +
         "    end\n" +
         "    return DoCall('" + name + "', ...)\n" +
         "end";
}

// [.. t] -> [.. t t[part]], metamethods included, as lua_getfield reads it;
// `table` may name a pseudo-index instead.
void PushPart(lua_State* L, std::string_view part, int table = -2) {
  lua_pushlstring(L, part.data(), part.size());
  lua_gettable(L, table);
}

// The first container on the way to the name's last part that is neither a
// table nor a userdata, read as the wrapper's chunk reads it (metamethods
// included): its dotted name, or empty when there is none. Two slots.
std::string FirstNonTable(lua_State* L, const std::string& name) {
  NameParts<NameSplit::kFunctionName> parts(name);
  PushPart(L, parts.part(), LUA_GLOBALSINDEX);
  while (!parts.last()) {
    int type = lua_type(L, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) return std::string(parts.through());
    parts.Advance();
    if (parts.last()) break;
    PushPart(L, parts.part());
    lua_remove(L, -2);
  }
  return {};
}

// Makes the wrapper: the walk and the chunk's own run may raise. The reason
// it could not be made, or empty once it is.
struct DefineWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kOneLevel;
  std::size_t room = 2;  // the walk's container and a key, then the chunk
  const std::string& name;
  std::int32_t minimumCount;
  std::string reason{};

  int Prelude(lua_State* L) {
    std::string container = FirstNonTable(L, name);
    lua_pop(L, 1);
    if (!container.empty()) {
      reason = "'" + container + "' is not a table";
      return kNothingToCall;
    }
    int status = luaL_loadstring(L, WrapperSource(name, minimumCount).c_str());
    if (status == LUA_ERRMEM) lua_error(L);  // worded as every failure for memory
    if (status != 0) {
      reason = "not a Lua function name";  // a keyword among its parts
      return kNothingToCall;
    }
    return 0;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State* L, const LuaFailure& failed) {
    reason = failed.status == LuaFailure::kNoRoom ? kStackFailure : ErrorText(L, -1);
  }
  void Report() {
    if (!reason.empty()) ErrorRecord::Get().Report("Could not register function '" + name + "': " + reason);
  }
};

}  // namespace

// The report keeps "Could not register function 'NAME'" as it always began,
// and says why after a colon.
void RegisterFunction(ScriptContext& context, const char* name, std::int32_t minimumCount) {
  if (!context.ready()) return;
  std::string text = name != nullptr ? name : "";
  DefineWork work{2, text, minimumCount};
  if (!IsFunctionName(text)) {
    work.reason = "not a Lua function name";
    work.Report();
    return;
  }
  RunLuaWork(context.state(), context.hostControlWord(), work);
}

}  // namespace zelk
