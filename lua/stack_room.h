#pragma once
// Room on the Lua stack, made before anything is pushed, inside protection:
// lua_checkstack raises when the stack cannot grow for memory. Reported on
// the host side, raised on the Lua side, with one message.
#include <cstddef>

#include <lua.hpp>

namespace zelk {

inline constexpr const char* kStackFailure = "Stack error: cannot grow stack";

// Lua's own limit on the room a C caller may ask for.
inline constexpr std::size_t kStackLimit = LUAI_MAXCSTACK;

// Whether `slots` more values fit, grown when they do not yet; false beyond
// Lua's limit. Inside a protected call.
bool HasRoom(lua_State* L, std::size_t slots);
// For functions that Lua calls: raises the failure in the calling code.
void RequireRoom(lua_State* L, std::size_t slots);

}  // namespace zelk
