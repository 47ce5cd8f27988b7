// mmf.LocalStore: the local stores (values/local_stores.h) of the current
// instance, from Lua.
#include "lua/lua_arguments.h"
#include "lua/protected_call.h"
#include "context/script_context.h"
#include "mmflib/mmf_functions.h"
#include "context/local_stores.h"

namespace zelk {
namespace {

// The argument count is checked before the instance is looked up, so a wrong count is the error
// reported even when no instance is alive.
int GetValue(lua_State* L) {
  CheckArgumentCount(L, 1);
  ScriptContext& context = RequireCurrentInstance(L).context;
  lua_pushnumber(L, GetLocalValue(context, StoreIdArgument(L, 1)));
  return 1;
}

int GetString(lua_State* L) {
  CheckArgumentCount(L, 1);
  ScriptContext& context = RequireCurrentInstance(L).context;
  // lua_pushstring makes Lua's own copy, so nothing in Lua points into the store afterwards. It
  // reads up to the first zero byte, where a longer text would end for the script.
  lua_pushstring(L, GetLocalString(context, StoreIdArgument(L, 1)).c_str());
  return 1;
}

int SetValue(lua_State* L) {
  CheckArgumentCount(L, 2);
  ScriptContext& context = RequireCurrentInstance(L).context;
  SetLocalValue(context, StoreIdArgument(L, 1), NumberArgument(L, 2));
  return 0;
}

int SetString(lua_State* L) {
  CheckArgumentCount(L, 2);
  ScriptContext& context = RequireCurrentInstance(L).context;
  // The text is converted before the ID, so if both arguments are bad, the text's error is the one
  // raised. No length is taken along: the store receives the text up to its first zero byte.
  const char* text = TextArgument(L, 2);
  SetLocalString(context, StoreIdArgument(L, 1), text);
  return 0;
}

constexpr MmfFunction kLocalStoreFunctions[] = {
    {"GetValue", LuaFunction<GetValue>,
     {"id: integer", "value: number", "The number stored under the ID, 0 when none is."}},
    {"GetString", LuaFunction<GetString>,
     {"id: integer", "text: string", "The string stored under the ID, the empty string when none is."}},
    {"SetValue", LuaFunction<SetValue>,
     {"id: integer, value: number", "", "Stores a number under the ID, which the sheet reads with LocalVal(."}},
    {"SetString", LuaFunction<SetString>,
     {"id: integer, text: string", "", "Stores a string under the ID, which the sheet reads with LocalStr$(."}},
};

}  // namespace

std::span<const MmfFunction> LocalStoreFunctions() { return kLocalStoreFunctions; }

}  // namespace zelk
