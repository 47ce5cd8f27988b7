// Built only against the Lua with its API checks on: a C function that pushes
// beyond the room Lua gave it ends the process, so such a fault anywhere in
// the extension cannot pass a run of the suites unnoticed.
#include <gtest/gtest.h>

#include <lua.hpp>

namespace {

constexpr int kBeyondTheRoom = LUA_MINSTACK + 10;

int PushWithoutRoom(lua_State* L) {
  for (int i = 0; i < kBeyondTheRoom; ++i) lua_pushinteger(L, i);
  return kBeyondTheRoom;
}

int PushWithRoom(lua_State* L) {
  luaL_checkstack(L, kBeyondTheRoom, "no room");
  return PushWithoutRoom(L);
}

int CallProtected(lua_CFunction fn) {
  lua_State* L = luaL_newstate();
  lua_pushcfunction(L, fn);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
  const int results = lua_gettop(L);
  lua_close(L);
  return status == 0 ? results : -1;
}

TEST(LuaApiCheckDeathTest, APushBeyondTheRoomMadeAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CallProtected(PushWithoutRoom), "");
}

TEST(LuaApiCheckDeathTest, TheSamePushesWithRoomMadeRun) {
  EXPECT_EQ(CallProtected(PushWithRoom), kBeyondTheRoom);
}

}  // namespace
