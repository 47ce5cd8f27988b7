// The variable operations leave the Lua stack as they found it, on every
// path: successes, reports, bad paths and metamethods that raise.
#include <gtest/gtest.h>

#include <string>

#include "host/error_record.h"
#include "context/libraries.h"
#include "context/run_scripts.h"
#include "extension/context_owner.h"
#include "values/variables.h"

namespace zelk {
namespace {

class VariableStackTest : public ::testing::Test {
 protected:
  VariableStackTest() {
    context.Initialise();
    OpenAllLibraries(context);
    RunString(context, R"(
      n = 5
      t = {}
      locked = setmetatable({}, {__index = function() error('no reads') end,
                                 __newindex = function() error('no writes') end}))");
  }

  int Top() { return lua_gettop(context.state()); }

  extension::ContextOwner context;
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

namespace zelk {
namespace {

const std::string& LastError() { return ErrorRecord::Get().lastError(); }

// Each operation runs protected at any height of the stack below it, on
// either side of the room Lua keeps for every call, and also after a script
// has replaced whatever the registry holds: a raising metamethod is still
// reported and the stack is left as it was.
class ProtectedAccessTest : public VariableStackTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProtectedAccessTest, RaisingMetamethodsAreReportedAtAnyHeight) {
  ASSERT_TRUE(context.ready());
  lua_State* L = context.state();
  ASSERT_TRUE(lua_checkstack(L, GetParam()));
  for (int i = 0; i < GetParam(); ++i) lua_pushinteger(L, i);
  const int before = Top();
  for (bool replaced : {false, true}) {
    SetNumericVariable(context, "locked.x", 1);
    EXPECT_NE(LastError().find("no writes"), std::string::npos) << LastError();
    EXPECT_EQ(GetNumericVariable(context, "locked.y"), 0);
    EXPECT_NE(LastError().find("no reads"), std::string::npos) << LastError();
    SetNumericVariable(context, "a.b.c", 7);
    EXPECT_EQ(GetNumericVariable(context, "a.b.c"), 7);
    EXPECT_EQ(Top(), before);
    if (!replaced) {
      RunString(context, "local r = debug.getregistry() "
                         "for k, v in pairs(r) do if type(v) == 'function' then r[k] = print end end");
      lua_settop(L, before);
    }
  }
  if (GetParam() > 0) {
    EXPECT_EQ(lua_tointeger(L, before), GetParam() - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, ProtectedAccessTest, ::testing::Values(0, 17, 18, 19, 40));

}  // namespace
}  // namespace zelk
