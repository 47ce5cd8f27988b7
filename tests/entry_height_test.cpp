// In the test builds, an entry that leaves the Lua stack higher or lower
// than it found it stops the process, so that such a worker fails the
// suite wherever it runs; here a stand-in worker leaks one slot on purpose.
#include <gtest/gtest.h>

#include "extension/handlers.h"
#include "extension/context_owner.h"
#include "host/run_object.h"

namespace zelk {
namespace {

class EntryHeightTest : public ::testing::Test {
 protected:
  EntryHeightTest() {
    context.Initialise();
    extension::SetOwner(object(), &context);
  }

  host::RunObject* object() { return reinterpret_cast<host::RunObject*>(record); }

  alignas(8) unsigned char record[host::kRunObjectSize] = {};
  extension::ContextOwner context;
};

TEST_F(EntryHeightTest, AHandlerWhoseWorkerLeaksASlotStopsTheSuite) {
#ifndef ZELK_CHECK_STACK_HEIGHT
  GTEST_SKIP() << "the check is off in this build";
#endif
  lua_State* L = context.state();
  auto balanced = [&] {
    lua_pushnil(L);
    lua_pop(L, 1);
    return 0;
  };
  EXPECT_EQ(extension::ZeroIfThrown(object(), balanced), 0u);
  EXPECT_DEATH(extension::ZeroIfThrown(object(), [&] {
                 lua_pushnil(L);
                 return 0;
               }),
               "found the Lua stack at height 0 and left it at 1");
  lua_pushnil(L);
  EXPECT_DEATH(extension::ZeroIfThrown(object(), [&] {
                 lua_pop(L, 1);
                 return 0;
               }),
               "found the Lua stack at height 1 and left it at 0");
  lua_settop(L, 0);
}

}  // namespace
}  // namespace zelk
