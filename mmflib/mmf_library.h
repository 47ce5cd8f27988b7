#pragma once
// Builds the `mmf` table through which Lua reaches the host.
#include <lua.hpp>

namespace zelk {

// Sets the global `mmf`; inside a protected call, since it allocates.
void InstallMmf(lua_State* L);

}  // namespace zelk
