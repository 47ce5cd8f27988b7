#pragma once
// The global DoCall that the wrappers of registered host functions forward
// to: it raises "On Function" on the current instance and hands the values
// that the events pushed back to Lua.
#include <lua.hpp>

#include "lua/lua_signature.h"

namespace zelk {

int DoCall(lua_State* L);

inline constexpr LuaSignature kDoCallSignature{
    "name: string|number, ...: boolean|number|string", "...: boolean|number|string",
    "Raises the sheet's \"On Function\" events for `name` with the arguments; returns the values they pushed."};

}  // namespace zelk
