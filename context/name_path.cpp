#include "context/name_path.h"

#include <algorithm>
#include <string>

#include "lua/protected_call.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"

namespace zelk {
namespace {

constexpr std::string_view kStartKey = "_G";

std::string IndexFailure(std::string_view component, int type) {
  return "Attempt to index field '" + std::string(component) + "' (a " + TypeName(type) + " value)";
}

// Before the base library is open there is no "_G" at all.
std::string StartTableFailure(int type) {
  if (type == LUA_TNIL)
    return "'_G' is not a table: open the base library first (\"Open Base\" or \"Open All Libraries\")";
  return IndexFailure("_G", type);
}

// A protected lookup's failure, with the traceback it left, if any.
NameResolution LookupFailure(std::string_view name, lua_State* L) {
  return {{}, false, "Error resolving '" + std::string(name) + "': " + ErrorText(L, -1), !LastTraceback().empty()};
}

// A value found raw is what Lua's own read gives, since __index counts only
// for a missing key: only then is a part read again, metamethods included.

// [..] -> [.. _G], the value of the global "_G" as a script would see it,
// and its type: read raw when it is there (as for a component) or the
// globals table has no metatable. LUA_TNONE after a failure, with its
// value on top.
int PushStartTable(lua_State* L) {
  if (int type = PushRawPart(L, kStartKey, LUA_GLOBALSINDEX); type != LUA_TNIL) return type;
  lua_pop(L, 1);
  if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "_G");
  int status = ProtectedGetFromTable(L);
  lua_remove(L, -2);
  return status == 0 ? lua_type(L, -1) : LUA_TNONE;
}

// [.. t] -> [.. t t[component]] for a table t, the component made a new
// table when it is missing. Returns the value's type, or LUA_TNONE after a
// failure, with its error value on top.
int PushComponent(lua_State* L, std::string_view component) {
  if (int type = PushRawPart(L, component); type != LUA_TNIL) return type;
  lua_pop(L, 1);
  lua_pushlstring(L, component.data(), component.size());
  if (ProtectedGetFromTable(L) != 0) return LUA_TNONE;
  int type = lua_type(L, -1);
  if (type != LUA_TNIL) return type;
  lua_pop(L, 1);
  lua_createtable(L, 0, 0);
  if (ProtectedSetField(L, component) != 0) return LUA_TNONE;
  lua_pushlstring(L, component.data(), component.size());
  if (ProtectedGetFromTable(L) != 0) return LUA_TNONE;
  return lua_type(L, -1);
}

}  // namespace

// Names come from the host's texts, so a component holds no zero byte and
// goes to Lua by its length, straight from the name.
NameResolution ResolveNamePath(ScriptContext& context, std::string_view name) {
  if (!HasRoom(context.state(), NameWalkRoom(name))) return {{}, false, kStackFailure, false};
  return WalkNamePath(context, name);
}

std::size_t CountedWalkRoom(std::string_view name) {
  return static_cast<std::size_t>(std::count(name.begin(), name.end(), '.')) + kNameWalkSlots;
}

NameResolution WalkNamePath(ScriptContext& context, std::string_view name) {
  lua_State* L = context.state();
  int startType = PushStartTable(L);
  if (startType == LUA_TNONE) return LookupFailure(name, L);
  if (startType != LUA_TTABLE) return {{}, false, StartTableFailure(startType), false};
  NameParts parts(name);
  for (; !parts.last(); parts.Advance()) {
    int type = PushComponent(L, parts.part());
    if (type == LUA_TNONE) return LookupFailure(name, L);
    if (type != LUA_TTABLE) return {{}, false, IndexFailure(parts.part(), type), false};
  }
  return {parts.part(), true, {}, false};
}

RawWalk PushRawWalk(lua_State* L, InternedKeys& keys, std::string_view name) {
  if (!keys.Push(L, kStartKey)) return RawWalk::kKeyNotKept;
  lua_rawget(L, LUA_GLOBALSINDEX);
  for (NameParts parts(name);; parts.Advance()) {
    std::string_view part = parts.part();
    if (part.empty() || lua_type(L, -1) != LUA_TTABLE) return RawWalk::kDeclined;
    if (!keys.Push(L, part)) return RawWalk::kKeyNotKept;
    if (parts.last()) return RawWalk::kWalked;
    lua_rawget(L, -2);
  }
}

void KeepWalkKeys(lua_State* L, InternedKeys& keys, std::string_view name) {
  keys.Keep(L, kStartKey);
  for (NameParts parts(name);; parts.Advance()) {
    keys.Keep(L, parts.part());
    if (parts.last()) return;
  }
}

}  // namespace zelk
