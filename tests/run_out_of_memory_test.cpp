// Running scripts when Lua runs out of memory: at any allocation of a run,
// at an entry that finds the stack above the room Lua keeps, and with the
// whole address space taken. The process lives, the failure is reported in
// the words of what failed, the stack is back at its height, and once
// memory is back the instance works.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "calls/call_function.h"
#include "context/libraries.h"
#include "context/run_scripts.h"
#include "extension/context_owner.h"
#include "host/error_record.h"
#include "host/instances.h"
#include "tests/temp_folder.h"

namespace zelk {
namespace {

const std::string& LastError() { return ErrorRecord::Get().lastError(); }

// Lua's allocator, but the `failAt`-th growth from arming fails, and only it.
struct Rationed {
  long failAt = 0;  // 0: none
  long growths = 0;
  bool refused = false;
};

void* RationedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* ration = static_cast<Rationed*>(data);
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  if (newSize > oldSize && ration->failAt > 0 && ++ration->growths == ration->failAt) {
    ration->refused = true;
    return nullptr;
  }
  return std::realloc(block, newSize);
}

class RunOutOfMemoryTest : public ::testing::Test {
 protected:
  RunOutOfMemoryTest() {
    context.Initialise();
    OpenAllLibraries(context);
    lua_settop(L(), 0);
    original = lua_getallocf(L(), &originalData);
    lua_setallocf(L(), RationedAlloc, &ration);
  }
  ~RunOutOfMemoryTest() override { lua_setallocf(L(), original, originalData); }

  lua_State* L() { return context.state(); }
  void Arm(long k) { ration = Rationed{k}; }

  // Still works: a chunk runs and its effect is there.
  void ExpectWorking(const std::string& where) {
    Arm(0);
    RunString(context, "after_memory = (after_memory or 0) + 1");
    lua_getglobal(L(), "after_memory");
    EXPECT_TRUE(lua_isnumber(L(), -1)) << where << ": " << LastError();
    lua_pop(L(), 1);
  }

  extension::ContextOwner context;
  Rationed ration;
  lua_Alloc original = nullptr;
  void* originalData = nullptr;
};

// Every growth of each run refused in turn, until one runs through: the
// report is the run's own (loading or running), and nothing stays behind.
TEST_F(RunOutOfMemoryTest, EveryAllocationOfARunMayFail) {
  ASSERT_EQ(host::Instances::Get().current(), nullptr) << "reports must raise no events here";
  const testing::TempFolder folder;
  const std::string path = folder.Write("run.lua", "local t = {} for i = 1, 50 do t[i] = 'file ' .. i end return t");
  const struct {
    const char* name;
    void (*run)(extension::ContextOwner&, const std::string&);
    const char* prefix;  // of every report
  } cases[] = {
      {"plain", [](extension::ContextOwner& c, const std::string&) { RunString(c, "local t = {} for i = 1, 50 do t[i] = 'v' .. i end"); }, "Error "},
      {"syntax error", [](extension::ContextOwner& c, const std::string&) { RunString(c, "x = = 'a new text'"); }, "Error loading string: "},
      {"runtime error", [](extension::ContextOwner& c, const std::string&) { RunString(c, "error({'a table'})"); }, "Error "},
      {"file", [](extension::ContextOwner& c, const std::string& p) { RunFile(c, p.c_str()); }, "Error "},
      {"console", [](extension::ContextOwner& c, const std::string&) { RunConsoleChunk(c, "=setmetatable({}, {__tostring = function() return 'shown ' .. 1 end})"); }, "Error "},
  };
  for (const auto& c : cases) {
    bool completed = false;
    for (long k = 1; k < 2000 && !completed; ++k) {
      ErrorRecord::Get().Report("");
      Arm(k);
      c.run(context, path);
      const std::string where = std::string(c.name) + " failing at growth " + std::to_string(k);
      ASSERT_EQ(lua_gettop(L()), 0) << where;
      if (!ration.refused) {
        completed = true;
        continue;
      }
      if (!LastError().empty()) {
        EXPECT_EQ(LastError().rfind(c.prefix, 0), 0u) << where << ": " << LastError();
      }
      ExpectWorking(where);
    }
    EXPECT_TRUE(completed) << c.name << " never got through";
  }
}

// A chunk that loaded and then ran out of memory reports a running failure,
// with Lua's message, not a loading one.
TEST_F(RunOutOfMemoryTest, MemoryRunningOutWhileAChunkRunsIsARunningFailure) {
  const char* grow = "local t = {} for i = 1, 100000 do t[i] = {} end";
  const testing::TempFolder folder;
  const std::string path = folder.Write("grow.lua", grow);
  Arm(5000);  // loading takes a few dozen; the run a hundred thousand
  RunString(context, grow);
  ASSERT_TRUE(ration.refused);
  EXPECT_EQ(LastError(), "Error running string: not enough memory");
  Arm(5000);
  RunFile(context, path.c_str());
  ASSERT_TRUE(ration.refused);
  EXPECT_EQ(LastError(), "Error running file '" + path + "': not enough memory");
  EXPECT_EQ(lua_gettop(L()), 0);
}

// Loading a file that runs out of memory is reported as a loading failure,
// and nothing of the file runs.
TEST_F(RunOutOfMemoryTest, AFileThatRunsOutOfMemoryLoadingDoesNotRun) {
  const testing::TempFolder folder;
  const std::string path =
      folder.Write("load.lua", "ran = true\nlocal names = {'one', 'two', 'three'}\nfunction later() return names end\n");
  const std::string loading = "Error loading file '" + path + "': Out of memory";
  int loadFailures = 0;
  bool completed = false;
  for (long k = 1; k < 500 && !completed; ++k) {
    Arm(0);
    RunString(context, "ran = nil");
    ErrorRecord::Get().Report("");
    Arm(k);
    RunFile(context, path.c_str());
    const bool refused = ration.refused;
    Arm(0);
    lua_getglobal(L(), "ran");
    const bool ran = lua_toboolean(L(), -1) != 0;
    lua_pop(L(), 1);
    if (!refused) {
      completed = ran;
    } else if (LastError() == loading) {
      ++loadFailures;
      EXPECT_FALSE(ran) << "the file ran after its load failed, at growth " << k;
    } else {
      EXPECT_EQ(LastError(), "Error running file '" + path + "': not enough memory") << "at growth " << k;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(loadFailures, 0);
}

// Room beyond what Lua keeps is made inside protection: a call whose queue
// needs the stack to grow, with each growth refused in turn, is reported
// and leaves the stack as it was, where lua_checkstack outside protection
// would end the process. Run in a child, whose end the test sees.
class RoomTest : public RunOutOfMemoryTest {
 protected:
  [[noreturn]] void CallWithALongQueue() {
    RunString(context, "function count(...) return select('#', ...) end");
    for (int height : {0, 10}) {
      bool completed = false;
      for (long k = 1; k < 200 && !completed; ++k) {
        lua_settop(L(), 0);
        Arm(0);
        for (int i = 0; i < height; ++i) lua_pushinteger(L(), i);
        for (int i = 0; i < 3 * LUA_MINSTACK; ++i) context.frames().PushParameter(ScriptValue::FromNumber(i));
        Arm(k);
        CallFunction(context, "count");
        if (lua_gettop(L()) != height) std::_Exit(2);
        completed = !ration.refused;
      }
      if (!completed || context.frames().GetCallResultCount() != 1) std::_Exit(3);
    }
    std::fputs("lived", stderr);
    std::_Exit(0);
  }
};

TEST_F(RoomTest, RoomIsMadeInsideProtection) {
  EXPECT_EXIT(CallWithALongQueue(), ::testing::ExitedWithCode(0), "lived");
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The whole heap, as a host meets it: the address space capped, a script
// fills it and lets go of what it built, and the garbage stays until a
// collection runs. Each run after it fails or runs; the process lives, the
// stack keeps its height, and after two collections memory is back.
// As a handler runs a worker: what it throws (the host side's own memory
// running out) ends the handler, not the process.
void RunAsAHandler(extension::ContextOwner& context, const char* source) {
  try {
    RunString(context, source);
  } catch (const std::bad_alloc&) {
  }
}

[[noreturn]] void FillTheHeapThenRun() {
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = 256u << 20;
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
  extension::ContextOwner context;
  context.Initialise();
  OpenAllLibraries(context);
  lua_State* L = context.state();
  lua_settop(L, 0);
  int before = lua_gc(L, LUA_GCCOUNT, 0);
  RunAsAHandler(context, "t = {} pcall(function() while true do t = {t} end end) t = nil");
  for (int i = 0; i < 30; ++i) {
    RunAsAHandler(context, "x = (x or 0) + 1");
    if (lua_gettop(L) != 0) {
      std::fprintf(stderr, "height %d after run %d\n", lua_gettop(L), i + 1);
      std::_Exit(4);
    }
  }
  RunAsAHandler(context, "collectgarbage() collectgarbage()");
  int after = lua_gc(L, LUA_GCCOUNT, 0);
  if (after > before + 1024) {
    std::fprintf(stderr, "%d KB in use, %d KB before\n", after, before);
    std::_Exit(5);
  }
  RunAsAHandler(context, "y = 42");
  lua_getglobal(L, "y");
  if (lua_tonumber(L, -1) != 42) std::_Exit(6);
  std::fputs("lived", stderr);
  std::_Exit(0);
}

TEST(FullHeap, RunsAfterAScriptFilledTheHeapLeaveTheStackAndMemoryComesBack) {
  EXPECT_EXIT(FillTheHeapThenRun(), ::testing::ExitedWithCode(0), "lived");
}
#endif

}  // namespace
}  // namespace zelk

