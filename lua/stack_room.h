#pragma once
// Room on the Lua stack, made before anything is pushed: reported on the
// host side, raised on the Lua side, with one message.
#include <cstddef>

#include <lua.hpp>

namespace zelk {

inline constexpr const char* kStackFailure = "Stack error: cannot grow stack";

// Lua's own limit on the room a C caller may ask for.
inline constexpr std::size_t kStackLimit = LUAI_MAXCSTACK;

// A chunk being loaded and run, or the runner that loads it and the chunk.
inline constexpr std::size_t kLoadSlots = 2;

// Whether `slots` more values fit; reports nothing.
bool HasRoom(lua_State* L, std::size_t slots);
// The same, reporting the failure to the error record.
bool MakeRoom(lua_State* L, std::size_t slots);
// For functions that Lua calls: raises the failure in the calling code.
void RequireRoom(lua_State* L, std::size_t slots);

}  // namespace zelk
