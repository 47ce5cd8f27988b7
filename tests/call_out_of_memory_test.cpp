// "Call Function" and the library openings when Lua runs out of memory at
// any allocation on their way: the failure is reported like any other and
// never ends the process, as an unprotected Lua error would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>


#include "host/error_record.h"
#include "host/instances.h"
#include "extension/context_owner.h"
#include "calls/call_function.h"
#include "context/libraries.h"
#include "context/call_frames.h"
#include "tests/standard_files.h"

namespace zelk {
namespace {

// Lua's allocator, but growth fails once `allowed` more growths have passed.
struct Rationed {
  long allowed = -1;  // -1: no limit
  bool refused = false;
};

void* RationedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* ration = static_cast<Rationed*>(data);
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  if (newSize > oldSize && ration->allowed >= 0) {
    if (ration->allowed == 0) {
      ration->refused = true;
      return nullptr;
    }
    --ration->allowed;
  }
  return std::realloc(block, newSize);
}

struct Case {
  const char* name;
  const char* text;  // queued as a parameter, with a number
  std::uint32_t results;  // once memory suffices
};

// A name Lua has never seen, a dotted one whose tables the walk creates, a
// method, and a queued text that is new to the state.
const Case kCases[] = {
    {"never_seen_before", "x", 1},
    {"made.on.the.way", "x", 0},
    {"obj:get", "a text the state has never held", 1},
    {"echo", "another text the state has never held", 2},
};

TEST(CallOutOfMemory, EveryAllocationOnTheWayMayFail) {
  ASSERT_EQ(host::Instances::Get().current(), nullptr) << "reports must raise no events here";
  for (const Case& c : kCases) {
    bool completed = false;
    for (long allowed = 0; allowed < 400 && !completed; ++allowed) {
      Rationed ration;
      extension::ContextOwner context;
      context.Initialise();
      ASSERT_TRUE(context.ready());
      lua_State* L = context.state();
      OpenLibrary(context, Library::kBase);  // for _G
      ASSERT_EQ(luaL_loadstring(L, "obj = {v = 7, get = function(self) return self.v end}\n"
                                   "function echo(...) return ... end\n"
                                   "function never_seen_before() return 1 end"),
                0);
      ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
      CallFrames& frames = context.frames();
      frames.PushParameter(ScriptValue::FromNumber(1));
      frames.PushParameter(ScriptValue::FromText(c.text));

      void* original = nullptr;
      lua_Alloc restore = lua_getallocf(L, &original);
      lua_setallocf(L, RationedAlloc, &ration);
      ration.allowed = allowed;
      CallFunction(context, c.name);
      ration.allowed = -1;

      if (ration.refused) {
        EXPECT_EQ(frames.GetCallResultCount(), 0u) << c.name << " after " << allowed;
        EXPECT_NE(ErrorRecord::Get().lastError().find("not enough memory"), std::string::npos)
            << c.name << " after " << allowed << ": " << ErrorRecord::Get().lastError();
        EXPECT_EQ(frames.FrameCount(), 1u) << c.name;
        // The instance works on: the queue was consumed, the next call is clean.
        CallFunction(context, "echo");
        EXPECT_EQ(frames.GetCallResultCount(), 0u) << c.name << " after " << allowed;
      } else {
        completed = true;
        EXPECT_EQ(frames.GetCallResultCount(), c.results) << c.name << ": " << ErrorRecord::Get().lastError();
        EXPECT_GT(allowed, 0) << c.name << ": no allocation on the way was refused";
      }
      lua_setallocf(L, restore, original);
    }
    EXPECT_TRUE(completed) << c.name << " never got through";
  }
}

// Opening a library allocates its table and functions; out of memory the
// opening is reported like any failed one. `io` too: out of memory between
// making a standard file and marking it unclosable, the state must not close
// the process's standard files when it goes.
TEST(OpenOutOfMemory, EveryAllocationOfAnOpeningMayFail) {
  for (Library library : {Library::kBase, Library::kTable, Library::kPackage, Library::kIo, Library::kOs,
                          Library::kString, Library::kDebug, Library::kMath, Library::kBit}) {
    bool completed = false;
    for (long allowed = 0; allowed < 2000 && !completed; ++allowed) {
      {  // the state closes at the end: only then would a standard file close
        Rationed ration;
        extension::ContextOwner context;
        context.Initialise();
        ASSERT_TRUE(context.ready());
        lua_State* L = context.state();
        void* original = nullptr;
        lua_Alloc restore = lua_getallocf(L, &original);
        lua_setallocf(L, RationedAlloc, &ration);
        ration.allowed = allowed;
        OpenLibrary(context, library);
        ration.allowed = -1;
        if (ration.refused) {
          EXPECT_EQ(ErrorRecord::Get().lastError().rfind("Could not open library '", 0), 0u)
              << static_cast<int>(library) << " after " << allowed << ": " << ErrorRecord::Get().lastError();
          EXPECT_EQ(lua_gettop(L), 0) << static_cast<int>(library) << " after " << allowed;
        } else {
          completed = true;
          EXPECT_GT(allowed, 0) << static_cast<int>(library);
        }
        lua_setallocf(L, restore, original);
      }
      if (!testing::StandardFilesOpen()) {
        std::fprintf(stderr, "library %d after %ld closed the process's standard files\n", static_cast<int>(library),
                     allowed);
        std::_Exit(1);  // what the test would print is lost
      }
    }
    EXPECT_TRUE(completed) << static_cast<int>(library);
  }
}

}  // namespace
}  // namespace zelk
