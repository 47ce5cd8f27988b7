// The variable operations leave the Lua stack as they found it, on every
// path: successes, reports, bad paths and metamethods that raise.
#include <gtest/gtest.h>

#include "context/libraries.h"
#include "context/run_scripts.h"
#include "context/script_context.h"
#include "values/variables.h"

namespace zelk {
namespace {

class VariableStackTest : public ::testing::Test {
 protected:
  VariableStackTest() {
    context.Initialise();
    OpenLibrary(context, 0);
    RunString(context, R"(
      n = 5
      t = {}
      locked = setmetatable({}, {__index = function() error('no reads') end,
                                 __newindex = function() error('no writes') end}))");
  }

  int Top() { return lua_gettop(context.state()); }

  ScriptContext context;
};

TEST_F(VariableStackTest, AThousandOfEachLeaveTheStackAsItWas) {
  ASSERT_TRUE(context.ready());
  const int before = Top();
  for (int i = 0; i < 1000; ++i) {
    SetNumericVariable(context, "a.b.c", i);
    SetStringVariable(context, "s", "text");
    SetBooleanVariable(context, "flag", true);
    SetNumericVariable(context, "n.x", 1);       // a bad path
    SetNumericVariable(context, "locked.x", 1);  // a raising metamethod
    GetNumericVariable(context, "a.b.c");
    GetNumericVariable(context, "t");            // not a number
    GetStringVariable(context, "locked.y");
    GetStringVariable(context, "trail.");
    GetBooleanVariable(context, "n.x");
  }
  EXPECT_EQ(Top(), before);
  EXPECT_EQ(GetNumericVariable(context, "a.b.c"), 999);
  EXPECT_EQ(GetStringVariable(context, "s"), "text");
  EXPECT_TRUE(GetBooleanVariable(context, "flag"));
  EXPECT_EQ(Top(), before);
}

}  // namespace
}  // namespace zelk
