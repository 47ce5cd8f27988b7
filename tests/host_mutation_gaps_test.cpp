// Behaviours that deliberate one-line faults once slipped past: which
// instance hears a report after the current one goes, a library that fails
// to open again and again, and the order of the collision tests' arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

class MutationGapTest : public HostTest {};

// A, B and C in creation order; C, the current one, goes. The next report
// raises "On Error" on B, the newest left, exactly once, and never on A,
// whichever instance's action made the report.
TEST_F(MutationGapTest, DestroyingTheCurrentOfThreeMakesTheMiddleOneHear) {
  Instance& a = zelk;
  Instance& b = host.Create();
  Instance& c = host.Create();
  std::vector<std::string> heardByB;
  b.OnEvent(kOnError, [&] { heardByB.push_back(b.TextExpression(kErrorString)); });
  host.Destroy(c);

  a.Action(kRunSourceString, {Text("x = = 1")});
  EXPECT_EQ(b.raised(kOnError), 1);
  EXPECT_EQ(a.raised(kOnError), 0);
  EXPECT_EQ(heardByB, std::vector<std::string>{"Error loading string: Syntax error"});

  b.Action(kRunSourceString, {Text("error(")});
  EXPECT_EQ(b.raised(kOnError), 2);
  EXPECT_EQ(a.raised(kOnError), 0);
}

// With a `_G` whose __newindex raises, opening a library fails each time in
// the same way; every failure reports and leaves the Lua stack as it was.
// Were one value left behind per failure, Lua's 8000 slots would run out
// long before the last attempt, and "Stack error" would be reported.
TEST_F(MutationGapTest, ALibraryThatFailsToOpenReportsAndLeavesTheStackEveryTime) {
  zelk.Action(kOpenBase);
  Run("setmetatable(_G, {__newindex = function(_, k) error('no new global ' .. k, 0) end})");
  ASSERT_TRUE(errors.empty()) << errors.front();
  constexpr int kAttempts = 9000;
  int matching = 0;
  for (int i = 0; i < kAttempts; ++i) {
    zelk.Action(kOpenString);
    if (LastError() == "Could not open library 'string': no new global string") ++matching;
  }
  EXPECT_EQ(matching, kAttempts) << LastError();
  EXPECT_EQ(zelk.raised(kOnError), kAttempts);
  // The state still works, and the stack still has room for a call.
  Run("rawset(_G, 'answer', function() return 42 end)");
  zelk.Action(kCallFunction, {Text("answer")});
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Number(1), 42.0f);
  EXPECT_EQ(errors.size(), static_cast<std::size_t>(kAttempts));
}

// Every argument distinct, so that any swap shows: they reach the host's
// routine in the script's order, followed by the final 0.
TEST_F(MutationGapTest, CollisionTestsPassDistinctArgumentsInTheScriptsOrder) {
  zelk.Action(kOpenBase);
  CollisionMask& mask = host.mask();
  const struct {
    const char* call;
    std::vector<Word> args;
  } cases[] = {
      {"mmf.CollisionMask.TestPoint(11, 22, 33)", {11, 22, 33, 0}},
      {"mmf.CollisionMask.TestPoint(-5, 7, -9)", {-5, 7, -9, 0}},
      {"mmf.CollisionMask.TestRect(101, 202, 303, 404, 505)", {101, 202, 303, 404, 505, 0}},
      {"mmf.CollisionMask.TestRect(-1, 2, -3, 4, -5)", {-1, 2, -3, 4, -5, 0}},
  };
  for (const auto& c : cases) {
    const std::size_t before = mask.calls().size();
    Run(c.call);
    ASSERT_EQ(mask.calls().size(), before + 1) << c.call;
    EXPECT_EQ(mask.calls().back().args, c.args) << c.call;
    EXPECT_EQ(mask.calls().back().caller, zelk.record()) << c.call;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace zelk::testing
