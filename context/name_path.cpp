#include "context/name_path.h"

#include <algorithm>

#include "context/protected_call.h"
#include "context/stack_room.h"

namespace zelk {
namespace {

// Beyond one slot per dot: the start table, a new table, and the four that a
// protected store needs above it.
constexpr std::size_t kSlotsPerWalk = 6;

std::string IndexFailure(std::string_view component, int type) {
  return "Attempt to index field '" + std::string(component) + "' (a " + TypeName(type) + " value)";
}

std::string LookupFailure(std::string_view name, lua_State* L) {
  return "Error resolving '" + std::string(name) + "': " + ErrorText(L, -1);
}

}  // namespace

NameResolution ResolveNamePath(ScriptContext& context, std::string_view name) {
  lua_State* L = context.state();
  ErrorRecord& errors = context.errors();
  auto dots = static_cast<std::size_t>(std::count(name.begin(), name.end(), '.'));
  if (!MakeRoom(L, dots + kSlotsPerWalk)) return {"", false};
  // The globals table itself, then its field "_G", as a script would see it.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "_G");
  if (ProtectedGetTable(L) != 0) {
    lua_remove(L, -2);
    errors.Report(LookupFailure(name, L));
    return {"", false};
  }
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    errors.Report(IndexFailure("_G", lua_type(L, -1)));
    return {"", false};
  }
  std::size_t start = 0;
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
       start = dot + 1, dot = name.find('.', start)) {
    std::string component(name.substr(start, dot - start));
    lua_pushstring(L, component.c_str());
    if (ProtectedGetTable(L) != 0) {
      errors.Report(LookupFailure(name, L));
      return {"", false};
    }
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 0);
      if (ProtectedSetField(L, component.c_str()) != 0) {
        errors.Report(LookupFailure(name, L));
        return {"", false};
      }
      lua_pushstring(L, component.c_str());
      if (ProtectedGetTable(L) != 0) {
        errors.Report(LookupFailure(name, L));
        return {"", false};
      }
    }
    if (!lua_istable(L, -1)) {
      errors.Report(IndexFailure(component, lua_type(L, -1)));
      return {"", false};
    }
  }
  return {std::string(name.substr(start)), true};
}

const char* TypeName(int type) {
  switch (type) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TLIGHTUSERDATA: return "lightuserdata";
    case LUA_TNUMBER: return "number";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TUSERDATA: return "userdata";
    case LUA_TTHREAD: return "thread";
    default: return "unknown";
  }
}

}  // namespace zelk
