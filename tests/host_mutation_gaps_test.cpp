// Behaviours that deliberate one-line faults once slipped past: which
// instance hears a report after the current one goes, a library that fails
// to open again and again, the order of the collision tests' arguments, a
// name's walk through __index, the traceback's cut and its names, a handler
// that a script replaced, and a missing file's detail.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/temp_folder.h"

namespace zelk::testing {
namespace {

class MutationGapTest : public HostTest {
 protected:
  std::string Detail() { return zelk.TextExpression(kErrorDetail); }
  // The lines of the detail's traceback, its heading left out.
  static int TracebackLines(const std::string& detail) {
    std::size_t at = detail.find("stack traceback:");
    if (at == std::string::npos) return 0;
    int lines = 0;
    for (std::size_t i = at; (i = detail.find("\n\t", i)) != std::string::npos; ++i) ++lines;
    return lines;
  }
};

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

// A component whose value comes only through __index is that value: a
// number there stops the walk, and no table is made in its place.
TEST_F(MutationGapTest, AComponentReadThroughIndexIsNotReplacedByANewTable) {
  OpenAll();
  Run("t = setmetatable({}, {__index = function(_, k) if k == 'a' then return 5 end end})");
  zelk.Action(kSetNumericVariable, {Text("t.a.b"), Float(1)});
  EXPECT_EQ(LastError(), "Attempt to index field 'a' (a number value)");
  Run("made = rawget(t, 'a') ~= nil");
  EXPECT_EQ(zelk.IntegerExpression(kBooleanVar, {Text("made")}), 0);
}

// The traceback keeps the first 12 levels and the last 10: one exactly
// 22 deep is whole, with no "..." line; one level deeper is cut.
TEST_F(MutationGapTest, ATracebackAsDeepAsTheCutIsWhole) {
  OpenAll();
  Run("function down(n) if n == 0 then error('deep') end return (down(n - 1)) end");
  int wholeAtMost = 0;
  bool cutAfterWhole = false;
  for (int depth = 1; depth <= 30; ++depth) {
    PushNumber(static_cast<float>(depth));
    Call("down");
    const std::string detail = Detail();
    const bool cut = detail.find("\n\t...") != std::string::npos;
    if (!cut) {
      wholeAtMost = TracebackLines(detail);
    } else if (!cutAfterWhole) {
      cutAfterWhole = true;
      EXPECT_EQ(wholeAtMost, 22) << "the deepest whole traceback";
      EXPECT_EQ(TracebackLines(detail), 23) << detail;  // 12, the cut, 10
    }
  }
  EXPECT_TRUE(cutAfterWhole);
}

// An unnamed function is named by the line where it is defined, not the
// line it was running.
TEST_F(MutationGapTest, AnUnnamedFunctionIsNamedByItsFirstLine) {
  OpenAll();
  Run("(function()\n"
      "  local x = 1\n"
      "  error('where')\n"
      "end)()");
  const std::string detail = Detail();
  EXPECT_NE(detail.find("in function <[string \"(function()...\"]:1>"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("]:3>"), std::string::npos) << detail;
}

// With the traceback handler replaced through the debug library, a run's
// error carries no traceback, and none of an earlier error: neither a
// run's nor a failing name lookup's.
TEST_F(MutationGapTest, AReplacedHandlerLeavesNoEarlierTraceback) {
  OpenAll();
  Run("error('first')");
  ASSERT_NE(Detail().find("stack traceback:"), std::string::npos) << Detail();
  Run("local r = debug.getregistry()\n"
      "for k, v in pairs(r) do if type(v) == 'function' then r[k] = function(e) return e end end end");
  ASSERT_EQ(errors.size(), 1u) << errors.back();
  Run("error('second')");
  EXPECT_EQ(Detail(), "Error running string: [string \"error('second')\"]:1: second");
  Run("locked = setmetatable({}, {__index = function(_, k) error('no ' .. k, 0) end})");
  Call("locked.x.f");
  EXPECT_EQ(Detail(), "Error resolving 'locked.x.f': no x");
  // A refused argument's report still carries the traceback of its call;
  // the lookup after it carries none.
  zelk.Action(kRegisterFunction, {Text("h"), Int(0)});
  Run("h({})");
  ASSERT_NE(Detail().find("stack traceback:"), std::string::npos) << Detail();
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("locked.x.f")}), 0.0f);
  EXPECT_EQ(Detail(), "Error resolving 'locked.x.f': no x");
}

// A file that cannot be opened: the detail keeps the loader's own reason.
TEST_F(MutationGapTest, AMissingFilesDetailKeepsTheLoadersReason) {
  const TempFolder folder;
  const std::string path = folder.Path("no-such-file.lua");
  zelk.Action(kRunSourceFile, {Text(path)});
  EXPECT_EQ(LastError(), "Error loading file '" + path + "': File not found");
  EXPECT_NE(Detail().find("cannot open " + path), std::string::npos) << Detail();
  EXPECT_NE(Detail().find("No such file or directory"), std::string::npos) << Detail();
}

}  // namespace
}  // namespace zelk::testing
