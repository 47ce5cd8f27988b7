// The variable operations leave the Lua stack as they found it, on every
// path: successes, reports, bad paths and metamethods that raise.
#include <gtest/gtest.h>

#include "context/script_context.h"

namespace zelk {
namespace {

class VariableStackTest : public ::testing::Test {
 protected:
  VariableStackTest() {
    context.Initialise();
    context.OpenLibrary(0);
    context.RunString(R"(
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
    context.SetNumericVariable("a.b.c", i);
    context.SetStringVariable("s", "text");
    context.SetBooleanVariable("flag", true);
    context.SetNumericVariable("n.x", 1);       // a bad path
    context.SetNumericVariable("locked.x", 1);  // a raising metamethod
    context.GetNumericVariable("a.b.c");
    context.GetNumericVariable("t");            // not a number
    context.GetStringVariable("locked.y");
    context.GetStringVariable("trail.");
    context.GetBooleanVariable("n.x");
  }
  EXPECT_EQ(Top(), before);
  EXPECT_EQ(context.GetNumericVariable("a.b.c"), 999);
  EXPECT_EQ(context.GetStringVariable("s"), "text");
  EXPECT_TRUE(context.GetBooleanVariable("flag"));
  EXPECT_EQ(Top(), before);
}

}  // namespace
}  // namespace zelk
