// Lua variables by dotted name, set and read from events. The whole access,
// the walk included, runs protected: a metamethod that raises is a failed
// access, and the stack is back at its height on every path.
#include "values/variables.h"

#include <type_traits>

#include "context/name_path.h"
#include "lua/lua_work.h"
#include "lua/watch_text.h"

namespace zelk {
namespace {

// A container with a metatable may run Lua code: its access runs under the
// traceback handler, its error raised again as it was. Without one the access
// is raw, and costs nothing more.
template <class Access>
void AccessTraced(lua_State* L, std::string_view key, Access& access, bool& traced) {
  if (!lua_getmetatable(L, -1)) {
    access(L, key);
    return;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, -1);  // the walk left room for it, the runner and the handler
  auto inner = [&](lua_State* state) { access(state, key); };
  ProtectedTask task = TaskOf(inner);
  traced = true;
  if (RunTaskTraced(L, task, 1, 0) != 0) lua_error(L);
}

// For an access that has no raw form.
struct NoRawAccess {};

// Resolves `name` and runs access(L, key) with the container on top, the
// whole of it in the work's prelude. A failure is reported once the stack
// is back: a walk that stopped, or a Lua error on the way, the access's
// own (a metamethod's) with its traceback. Where the access has a raw form,
// rawAccess(L) with [.. t key] on top, a name whose keys are kept is tried
// raw first: it does the access, or returns false for the protected one.
template <class Access, class RawAccess>
struct VariableWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kNoCall;
  static constexpr bool kHasRaw = !std::is_same_v<RawAccess, NoRawAccess>;
  std::size_t room;
  ScriptContext& context;
  std::string_view name;
  const char* doing;
  Access& access;
  RawAccess& rawAccess;
  bool accessed = false;
  bool traced = false;
  KeptKeysWalk rawWalk;
  std::string failure;

  // Provided, so that the work is not zeroed whole before its members are set.
  VariableWork(ScriptContext& owner, std::string_view path, const char* verb, Access& protectedAccess, RawAccess& raw)
      : room(NameWalkRoom(path)), context(owner), name(path), doing(verb), access(protectedAccess), rawAccess(raw) {}

  int RawPrelude(lua_State* L)
    requires kHasRaw
  {
    if (!rawWalk.Walk(L, context.keys(), name) || !rawAccess(L)) return kDeclined;
    accessed = true;
    return kNothingToCall;
  }

  int Prelude(lua_State* L) {
    rawWalk.KeepIfMissed(L, context.keys(), name);
    NameResolution resolved = WalkNamePath(context, name);
    if (!resolved.ok) {
      failure = std::move(resolved.failure);
      traced = resolved.traced;
    } else if (!resolved.key.empty()) {  // the walk left room for a key and a value
      AccessTraced(L, resolved.key, access, traced);
      accessed = true;
    }
    return kNothingToCall;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State* L, const LuaFailure& failed) {
    accessed = false;
    if (failed.status == LuaFailure::kNoRoom) {
      failure = kStackFailure;
      traced = false;
      return;
    }
    failure = std::string("Error ") + doing + " variable '" + std::string(name) + "': " + ErrorText(L, -1);
  }
  void Report() {
    if (!failure.empty()) ErrorRecord::Get().Report(failure, traced ? LastTraceback() : std::string_view{});
  }
};

// False when nothing was accessed: an empty key, or a failure.
template <class Access, class RawAccess = NoRawAccess>
bool WithVariable(ScriptContext& context, const char* name, const char* doing, Access& access,
                  RawAccess&& rawAccess = {}) {
  VariableWork<Access, std::remove_reference_t<RawAccess>> work(context, name, doing, access, rawAccess);
  RunLuaWork(context.state(), context.hostControlWord(), work);
  return work.accessed;
}

// [.. t key] -> [.. t key], true when t[key] is there raw: then a store is
// a raw one, since __newindex counts only for a missing key.
bool HasRawValue(lua_State* L) {
  lua_pushvalue(L, -1);
  lua_rawget(L, -3);
  bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return present;
}

// A number or a truth stored where a value is there already: no key is
// added, so nothing allocates.
template <class Push>
auto RawStoreOver(Push push) {
  return [push](lua_State* L) {
    if (!HasRawValue(L)) return false;
    push(L);
    lua_rawset(L, -3);
    return true;
  };
}

// [.. t] -> [.. t t[key]], metamethods included. Keys go by their length,
// which the walk already knows.
void PushValue(lua_State* L, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  lua_gettable(L, -2);
}

template <class Push, class RawStore = NoRawAccess>
void Store(ScriptContext& context, const char* name, Push push, RawStore&& rawStore = {}) {
  auto store = [&](lua_State* L, std::string_view key) {  // lua_setfield, by length
    lua_pushlstring(L, key.data(), key.size());
    push(L);
    lua_settable(L, -3);
  };
  WithVariable(context, name, "setting", store, rawStore);
}

// [..] -> [.. value], read raw along the name; false, with what stopped the
// walk on top, when a container is no table.
bool PushRawValue(lua_State* L, std::string_view name) {
  PushRawPart(L, "_G", LUA_GLOBALSINDEX);
  for (NameParts parts(name);; parts.Advance()) {
    if (!lua_istable(L, -1)) return false;
    PushRawPart(L, parts.part());
    lua_remove(L, -2);
    if (parts.last()) return true;
  }
}

// Shows the value, or fails when there is none; reports nothing.
struct PeekWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kNoCall;
  std::size_t room = 3;  // the walk's two, then the text's two above the value
  const char* name;
  bool honourMeta;
  std::string& shown;
  bool found = false;

  int Prelude(lua_State* L) {
    if (PushRawValue(L, name) && !lua_isnil(L, -1)) {
      found = true;
      AppendWatchText(L, lua_gettop(L), honourMeta, shown);
    }
    return kNothingToCall;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State*, const LuaFailure&) { found = false; }
  void Report() {}
};

bool PeekInto(ScriptContext& context, const char* name, bool honourMeta, std::string& shown) {
  PeekWork work{3, name, honourMeta, shown};
  RunLuaWork(context.state(), context.hostControlWord(), work);
  return work.found;
}

}  // namespace

void SetNumericVariable(ScriptContext& context, const char* name, double value) {
  if (!context.ready()) return;
  auto push = [value](lua_State* L) { lua_pushnumber(L, value); };
  Store(context, name, push, RawStoreOver(push));
}

void SetStringVariable(ScriptContext& context, const char* name, const char* value) {
  if (!context.ready()) return;
  Store(context, name, [value](lua_State* L) { lua_pushstring(L, value); });
}

void SetBooleanVariable(ScriptContext& context, const char* name, bool value) {
  if (!context.ready()) return;
  auto push = [value](lua_State* L) { lua_pushboolean(L, value); };
  Store(context, name, push, RawStoreOver(push));
}

double GetNumericVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return 0;
  bool isNumber = false;
  double number = 0;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    isNumber = lua_isnumber(L, -1) != 0;
    if (isNumber) number = lua_tonumber(L, -1);
  };
  auto readRaw = [&](lua_State* L) {  // a number as it stands; a text is converted protected
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TNUMBER) return false;
    isNumber = true;
    number = lua_tonumber(L, -1);
    return true;
  };
  if (WithVariable(context, name, "reading", read, readRaw) && !isNumber) ErrorRecord::Get().Report(std::string(name) + " not a number");
  return number;
}

// A number reads as its text form; the variable itself stays a number, as
// only the copy on the stack is converted.
std::string GetStringVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return {};
  bool isString = false;
  std::string text;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    isString = lua_isstring(L, -1) != 0;
    if (isString) text = lua_tostring(L, -1);  // up to the first zero byte
  };
  if (WithVariable(context, name, "reading", read) && !isString) ErrorRecord::Get().Report(std::string(name) + " not a string");
  return text;
}

bool GetBooleanVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return false;
  bool truth = false;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    truth = lua_toboolean(L, -1) != 0;
  };
  auto readRaw = [&](lua_State* L) {  // a missing value may come from __index
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) return false;
    truth = lua_toboolean(L, -1) != 0;
    return true;
  };
  WithVariable(context, name, "reading", read, readRaw);
  return truth;
}

// A __tostring that raises leaves the plain form, with nothing reported.
bool PeekVariable(ScriptContext& context, const char* name, std::string& shown) {
  if (!context.ready() || name == nullptr) return false;
  if (PeekInto(context, name, true, shown)) return true;
  shown.clear();
  return PeekInto(context, name, false, shown);
}

}  // namespace zelk
