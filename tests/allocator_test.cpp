// The allocator of every Zelk state, armed as the tests arm it: only the
// k-th growth after arming fails, shrinking never does, and frees are free.
#include <gtest/gtest.h>

#include <vector>

#include <lua.hpp>

#include "lua/allocator.h"

namespace zelk {
namespace {

// Grows, shrinks and frees one block as Lua would, noting which growth failed.
std::vector<bool> GrowTwiceShrinkOnceEachRound(int rounds) {
  std::vector<bool> refused;
  for (int i = 0; i < rounds; ++i) {
    void* block = LuaAllocate(nullptr, nullptr, 0, 16);
    refused.push_back(block == nullptr);
    if (block == nullptr) continue;
    void* grown = LuaAllocate(nullptr, block, 16, 64);
    refused.push_back(grown == nullptr);
    if (grown != nullptr) block = grown;
    block = LuaAllocate(nullptr, block, grown != nullptr ? 64 : 16, 8);
    EXPECT_NE(block, nullptr) << "a shrink never fails";
    EXPECT_EQ(LuaAllocate(nullptr, block, 8, 0), nullptr);
  }
  return refused;
}

TEST(AllocatorTest, CountsGrowthsAndFailsOnlyTheArmedOne) {
  FailAllocation(0);
  GrowTwiceShrinkOnceEachRound(3);
  EXPECT_EQ(FailAllocation(0), 6u) << "growths only: no shrink, no free";
  for (std::uint32_t k = 1; k <= 6; ++k) {
    FailAllocation(k);
    std::vector<bool> refused = GrowTwiceShrinkOnceEachRound(4);
    std::vector<bool> expected(refused.size());
    expected[k - 1] = true;
    EXPECT_EQ(refused, expected) << k;
    EXPECT_GE(FailAllocation(0), 7u) << k;
  }
  FailAllocation(0);
  EXPECT_EQ(GrowTwiceShrinkOnceEachRound(2), std::vector<bool>(4)) << "disarmed";
  FailAllocation(0);
}

int LoadAndRun(lua_State* L, const char* chunk) {
  int status = luaL_loadstring(L, chunk);
  return status != 0 ? status : lua_pcall(L, 0, 1, 0);
}

// A state on it: the armed growth is Lua's memory error, and the state
// works on after it.
TEST(AllocatorTest, AStateOnItMeetsTheArmedFailureAsAMemoryError) {
  lua_State* L = NewLuaState();
  ASSERT_NE(L, nullptr);
  EXPECT_NE(lua_atpanic(L, nullptr), nullptr) << "a panic function, as luaL_newstate sets";
  const char* chunk = "local t = {} for i = 1, 100 do t[i] = {i} end return #t";
  FailAllocation(0);
  ASSERT_EQ(LoadAndRun(L, chunk), 0);
  lua_settop(L, 0);
  const std::uint32_t growths = FailAllocation(0);
  ASSERT_GT(growths, 100u) << "a table each";
  for (std::uint32_t k : {1u, growths / 2}) {
    FailAllocation(k);
    EXPECT_EQ(LoadAndRun(L, chunk), LUA_ERRMEM) << k;
    lua_settop(L, 0);
    ASSERT_EQ(LoadAndRun(L, chunk), 0) << k;
    EXPECT_EQ(lua_tointeger(L, -1), 100) << k;
    lua_settop(L, 0);
  }
  FailAllocation(0);
  lua_close(L);
}

}  // namespace
}  // namespace zelk
