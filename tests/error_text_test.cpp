// An error value read as text on the host side, where an allocation in the
// state could run a collection step, and the step a finaliser that raises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "lua/protected_call.h"

namespace zelk {
namespace {

int allocations = 0;

void* CountingAlloc(void*, void* block, std::size_t, std::size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  ++allocations;
  return std::realloc(block, size);
}

struct Case {
  lua_Number number;
  const char* text;  // as lua_tolstring would write it
};

TEST(ErrorTextTest, ANumberIsWrittenAsLuaWritesItWithoutAllocatingInTheState) {
  lua_State* L = lua_newstate(CountingAlloc, nullptr);
  ASSERT_NE(L, nullptr);
  for (Case c : {Case{12345, "12345"}, Case{-0.5, "-0.5"}, Case{1e100, "1e+100"}, Case{1.0 / 3, "0.33333333333333"}}) {
    lua_pushnumber(L, c.number);
    int before = allocations;
    EXPECT_EQ(ErrorText(L, -1), c.text);
    EXPECT_EQ(allocations, before) << c.text;
    EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << "the value itself stays a number";
    lua_pop(L, 1);
  }
  lua_pushboolean(L, 1);
  EXPECT_EQ(ErrorText(L, -1), "(error object is a boolean value)");
  lua_close(L);
}

}  // namespace
}  // namespace zelk
