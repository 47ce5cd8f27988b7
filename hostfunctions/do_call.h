#pragma once
// The global DoCall that the wrappers of registered host functions forward
// to: it raises "On Function" on the current instance and hands the values
// that the events pushed back to Lua.
#include <lua.hpp>

namespace zelk {

int DoCall(lua_State* L);

}  // namespace zelk
