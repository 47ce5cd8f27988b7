// The one hook of a state: the time limit's count hook and the debugger's
// events, each on only while asked for, and no hook at all without either.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lua.hpp>

#include "lua/protected_call.h"
#include "lua/script_hook.h"

namespace {

using zelk::DebugHook;

class ScriptHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_CFunction install = [](lua_State* state) -> int {
      zelk::InstallProtectedRunner(state);
      zelk::InstallScriptHook(state);
      return 0;
    };
    ASSERT_EQ(lua_cpcall(L, install, nullptr), 0);
  }
  void TearDown() override { lua_close(L); }

  // Runs `source` as a timed host-side run; "" on success, else the error.
  std::string TimedRun(const char* source) {
    zelk::StartTimedRun(L);
    int status = luaL_loadstring(L, source);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    zelk::EndTimedRun(L);
    std::string error = status == 0 ? "" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return error;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptHookTest, NoHookWithoutALimitOrADebugger) {
  EXPECT_EQ(lua_gethook(L), nullptr);
  zelk::SetTimeLimit(L, 100);
  EXPECT_NE(lua_gethook(L), nullptr);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
  EXPECT_EQ(lua_gethookcount(L), zelk::kTimeCheckInstructions);
  zelk::SetTimeLimit(L, 0);
  EXPECT_EQ(lua_gethook(L), nullptr);
  EXPECT_EQ(lua_gethookmask(L), 0);
}

// Each loop the limit must end, the last two catching the error it raises.
TEST_F(ScriptHookTest, ARunawayRunIsStoppedAtTheLimit) {
  const char* const runaways[] = {
      "while true do end",
      "local co = coroutine.wrap(function() while true do end end)\nco()",
      "while true do pcall(function() while true do end end) end",
      "while true do pcall(error) end",
  };
  zelk::SetTimeLimit(L, 30);
  for (const char* source : runaways) {
    std::string error = TimedRun(source);
    EXPECT_NE(error.find("script ran longer than 30 ms"), std::string::npos) << source << ": " << error;
  }
  // The error names where the script was.
  EXPECT_EQ(TimedRun("local n = 0\nwhile true do n = n + 1 end").rfind("[string \"local n = 0...\"]:2:", 0), 0u);
  // A run after an overrun starts afresh.
  EXPECT_EQ(TimedRun("for i = 1, 10000 do end"), "");
}

TEST_F(ScriptHookTest, OutsideATimedRunNothingIsStopped) {
  zelk::SetTimeLimit(L, 1);
  ASSERT_EQ(luaL_loadstring(L, "local t = os.clock() + 0.05 while os.clock() < t do end"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0);
}

// A host function that holds the thread for longer than the limit, paused
// as "On Function" is, then runs more Lua than one check's worth.
int HostTime(lua_State* L) {
  zelk::PauseTimedRun(L);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  zelk::ResumeTimedRun(L);
  return 0;
}

// Each pause alone is longer than the limit, which is far longer than the
// Lua around them, even on a loaded machine.
TEST_F(ScriptHookTest, PausedTimeDoesNotCount) {
  lua_register(L, "host", HostTime);
  zelk::SetTimeLimit(L, 100);
  EXPECT_EQ(TimedRun("host() for i = 1, 20000 do end host() for i = 1, 20000 do end"), "");
}

// A nested run keeps the outer start: two halves of the limit overrun it.
int NestedRun(lua_State* L) {
  zelk::StartTimedRun(L);
  luaL_dostring(L, "local c = os.clock() + 0.04 while os.clock() < c do end");
  zelk::EndTimedRun(L);
  return 0;
}

TEST_F(ScriptHookTest, ANestedRunCountsTowardsTheOuterOne) {
  lua_register(L, "nested", NestedRun);
  zelk::SetTimeLimit(L, 60);
  std::string error = TimedRun("nested() nested() local c = os.clock() + 0.04 while os.clock() < c do end");
  EXPECT_NE(error.find("script ran longer than 60 ms"), std::string::npos) << error;
}

struct Seen {
  std::vector<int> events;
  static void Record(lua_State*, lua_Debug* ar, void* user) {
    static_cast<Seen*>(user)->events.push_back(ar->event);
  }
};

TEST_F(ScriptHookTest, TheDebuggerSeesItsEventsBesideTheLimit) {
  Seen seen;
  DebugHook hook{Seen::Record, &seen, LUA_MASKLINE};
  zelk::SetDebugHook(L, &hook);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKLINE);
  zelk::SetTimeLimit(L, 1000);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKLINE | LUA_MASKCOUNT);
  EXPECT_EQ(TimedRun("local a = 1\nlocal b = 2\nfor i = 1, 10000 do end"), "");
  // The lines, and none of the count events the limit takes.
  ASSERT_GE(seen.events.size(), 3u);
  for (int event : seen.events) EXPECT_EQ(event, LUA_HOOKLINE);
  zelk::SetDebugHook(L, nullptr);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
  zelk::SetTimeLimit(L, 0);
  EXPECT_EQ(lua_gethook(L), nullptr);
}

// A coroutine made while the debugger listened keeps a copy of the hook;
// once the debugger left, its next event puts its own settings right.
TEST_F(ScriptHookTest, AThreadWithAStaleCopyTakesTheCurrentSettings) {
  Seen seen;
  DebugHook hook{Seen::Record, &seen, LUA_MASKLINE};
  zelk::SetDebugHook(L, &hook);
  lua_State* thread = lua_newthread(L);
  EXPECT_EQ(lua_gethookmask(thread), LUA_MASKLINE);
  zelk::SetDebugHook(L, nullptr);
  seen.events.clear();
  ASSERT_EQ(luaL_loadstring(thread, "local a = 1\nlocal b = 2"), 0);
  EXPECT_EQ(lua_resume(thread, 0), 0);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_EQ(lua_gethookmask(thread), 0);
  // A thread made without the hook gets it when told of.
  zelk::SetTimeLimit(L, 100);
  EXPECT_EQ(lua_gethookmask(thread), 0);
  zelk::ApplyHookToThread(thread);
  EXPECT_EQ(lua_gethookmask(thread), LUA_MASKCOUNT);
}

// A state made without the record gets one from the first setting.
TEST(ScriptHookRecordTest, MadeWhenMissing) {
  lua_State* L = luaL_newstate();
  EXPECT_EQ(zelk::TimeLimit(L), 0u);
  zelk::SetTimeLimit(L, 25);
  EXPECT_EQ(zelk::TimeLimit(L), 25u);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_close(L);
}

}  // namespace
