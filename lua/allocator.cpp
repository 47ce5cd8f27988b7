#include "lua/allocator.h"

#include <cstdio>
#include <cstdlib>

namespace zelk {
namespace {

// Events run on the host's one thread, so plain counters will do. 64 bits,
// so that the count never wraps round to an armed value.
constexpr std::uint64_t kNone = UINT64_MAX;
std::uint64_t growths = 0;
std::uint64_t failingGrowth = kNone;

// luaL_newstate's: say why, then let Lua end the process.
int Panic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  return 0;
}

}  // namespace

void* LuaAllocate(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  growths += newSize > oldSize;
  // The count first meets the armed one at that growth, then never again.
  if (growths == failingGrowth) [[unlikely]] {
    failingGrowth = kNone;
    return nullptr;
  }
  return std::realloc(block, newSize);
}

lua_State* NewLuaState() {
  lua_State* L = lua_newstate(LuaAllocate, nullptr);
  if (L != nullptr) lua_atpanic(L, Panic);
  return L;
}

std::uint32_t FailAllocation(std::uint32_t k) {
  const auto counted = static_cast<std::uint32_t>(growths);
  growths = 0;
  failingGrowth = k == 0 ? kNone : k;
  return counted;
}

}  // namespace zelk
