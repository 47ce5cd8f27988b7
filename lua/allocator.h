#pragma once
// The allocator of every Lua state the extension makes. It behaves as the
// one luaL_newstate uses, and tests can arm it to refuse one allocation, so
// that every path that allocates is tried failing.
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace zelk {

// Frees on a new size of 0, reallocates otherwise; refuses the armed growth.
void* LuaAllocate(void* unused, void* block, std::size_t oldSize, std::size_t newSize);

// A state on LuaAllocate with luaL_newstate's panic function; null when
// even that fails.
lua_State* NewLuaState();

// Process-wide, for all states at once: returns the growing allocations
// (new size above the old) counted since the previous call, starts counting
// afresh, and arms the k-th growth from here to fail; only that one, so that
// memory is back after it. k = 0 disarms.
std::uint32_t FailAllocation(std::uint32_t k);

}  // namespace zelk
