// "Call Function" from events: the parameter queue, the results and the
// LF_ expressions, dotted and method names, and every way a call can fail.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fpu_control.h"
#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

class CallTest : public HostTest {
 protected:
  CallTest() {
    OpenAll();
    Run(std::string(kDescribe) + "\n"
        "function add(a, b) return a + b end\n"
        "function two() return 1, 2 end");
  }

  // The text that describe() made of the parameters it got.
  std::string Described() {
    Call("describe");
    EXPECT_EQ(Count(), 1);
    return String(1);
  }
};

TEST_F(CallTest, QueuedParametersOfEachTypeReachTheFunctionInOrder) {
  PushNumber(2.75f);
  PushText("x y");
  PushText("12");
  PushBoolean(2);
  PushBoolean(0);
  PushNumber(-3);
  EXPECT_EQ(Described(), "number=2.75,string=x y,string=12,boolean=true,boolean=false,number=-3");
  EXPECT_EQ(Described(), "") << "the first call consumed the queue";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CallTest, SumOfTwoQueuedNumbers) {
  PushNumber(1);
  PushNumber(2);
  Call("add");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Number(1), 3.0f);
}

TEST_F(CallTest, ResultsOfEachTypeAndTheirConversions) {
  Run("function many() return true, 'text', 5, nil, 0.1, '12', {}, '0', false, 0.5 end");
  Call("many");
  ASSERT_EQ(Count(), 10);
  const struct {
    Word index;
    float number;
    std::string text;
    Word boolean;
  } cases[] = {
      {1, 1, "1", 1},        {2, 0, "text", 1}, {3, 5, "5", 1},     {4, 0, "0", 0},  {5, 0.1f, "0.1", 0},
      {6, 12, "12", 1},      {7, 0, "0", 0},    {8, 0, "0", 1},     {9, 0, "0", 0},  {10, 0.5f, "0.5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Number(c.index), c.number) << "index " << c.index;
    EXPECT_EQ(String(c.index), c.text) << "index " << c.index;
    EXPECT_EQ(Boolean(c.index), c.boolean) << "index " << c.index;
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"Invalid return type at index 4 in function 'many'",
                                              "Invalid return type at index 7 in function 'many'"}));
}

TEST_F(CallTest, ResultIndicesOutsideTheListReportAndGiveDefaults) {
  Call("two");
  ASSERT_EQ(Count(), 2);
  for (Word index : {0, -1, 3, INT_MIN, INT_MAX}) {
    errors.clear();
    EXPECT_EQ(Number(index), 0.0f) << index;
    EXPECT_EQ(String(index), "0") << index;
    EXPECT_EQ(Boolean(index), 0) << index;
    EXPECT_EQ(errors, std::vector<std::string>(3, "Invalid return index")) << index;
  }
  EXPECT_EQ(Number(2), 2.0f) << "a bad index changes nothing";
}

TEST_F(CallTest, TheBaseLevelHasNoResultsBeforeAnyCall) {
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Number(1), 0.0f);
  EXPECT_EQ(errors, std::vector<std::string>{"Invalid return index"});
}

// Each failing call empties the results of the call before it and consumes
// the queue, so nothing stale is read afterwards.
TEST_F(CallTest, FailedCallsLeaveNoStaleResultsAndConsumeTheQueue) {
  Run("n = 5\n"
      "function fails() error('bad') end\n"
      "function throws_table() error({}) end\n"
      "function throws_nil() error(nil) end\n"
      "guarded = setmetatable({}, {__index = function() error('guard', 0) end})\n"
      "obj = {v = 7}");
  const struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"nothing", "Error calling 'nothing': attempt to call a nil value"},
      {"n.x", "Attempt to index field 'n' (a number value)"},
      {"fails", "Error calling 'fails': [string \"n = 5...\"]:2: bad"},
      {"throws_table", "Error calling 'throws_table': (error object is a table value)"},
      {"throws_nil", "Error calling 'throws_nil': (error object is a nil value)"},
      {"guarded.f", "Error calling 'guarded.f': guard"},
      {"obj:none", "Error calling 'obj:none': attempt to call a nil value"},
      {"missing:m", "Error calling 'missing:m': attempt to index a nil value"},
      {"n:m", "Error calling 'n:m': attempt to index a number value"},
      {"guarded.g:m", "Error calling 'guarded.g:m': guard"},
  };
  for (const auto& c : cases) {
    Call("two");
    ASSERT_EQ(Count(), 2);
    PushNumber(1);
    PushText("queued");
    errors.clear();
    Call(c.name);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], c.report) << c.name;
    EXPECT_EQ(Count(), 0) << c.name;
    EXPECT_EQ(Described(), "") << c.name << " left its queue behind";
  }
}

TEST_F(CallTest, DottedAndMethodNames) {
  Run("obj = {v = 7, get = function(self) return self.v end}\n"
      "a = {b = {w = 4, c = function(self, x) return self.w + x end}}\n"
      "deep = {x = {y = {z = function(p) return p * 2 end}}}\n"
      "odd = {['k:v'] = {m = function(self) return self.tag end, tag = 'last colon'}}");
  const struct {
    const char* name;
    std::vector<float> parameters;
    std::string result;
  } cases[] = {
      {"math.max", {3, 9}, "9"},
      {"obj:get", {}, "7"},
      {"a.b:c", {10}, "14"},
      {"deep.x.y.z", {21}, "42"},
      {"odd.k:v:m", {}, "last colon"},
  };
  for (const auto& c : cases) {
    for (float p : c.parameters) PushNumber(p);
    Call(c.name);
    ASSERT_EQ(Count(), 1) << c.name;
    EXPECT_EQ(String(1), c.result) << c.name;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The room for 8000 parameters cannot be made: one report, the results are
// gone, and the queue is consumed too, so the next call at this level starts
// clean instead of failing the same way for good.
TEST_F(CallTest, AQueueBeyondLuasStackLimitIsConsumedByTheFailure) {
  Call("two");
  for (int i = 0; i < 8000; ++i) PushNumber(1);
  std::uint32_t word = host.ControlWord();
  Call("describe");
  EXPECT_EQ(host.ControlWord(), word);
  EXPECT_EQ(errors, std::vector<std::string>{"Stack error: cannot grow stack"});
  EXPECT_EQ(Count(), 0);
  PushNumber(4);
  EXPECT_EQ(Described(), "number=4");
  EXPECT_EQ(errors.size(), 1u) << "the queue was kept";
}

TEST_F(CallTest, ResultsStayUntilTheNextCallAtTheSameLevel) {
  Call("two");
  Run("x = 1");
  zelk.Action(kRegisterFunction, {Text("f"), Int(0)});
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Number(2), 2.0f);
}

// The host's word is exactly as it was after every path through a call, and
// the Lua code in between computed in doubles. Each report runs a call of its
// own, made while the outer call holds 53 bits: the outer word must survive it.
TEST_F(CallTest, LuaRunsInDoublesAndTheHostsWordSurvivesEveryPath) {
  Run("function probe() local one, tiny = 1, 2^-30 return (one + tiny) - one end\n"
      "function fails() error('x') end");
  zelk.OnEvent(kOnError, [&] { Call("probe"); });
  const char* names[] = {"probe", "fails", "nothing", "n.x.y", "missing:m", "probe"};
  Run("n = {x = 3}");
  std::uint32_t word = host.ControlWord();
  ASSERT_EQ(word & platform::kPrecisionMask, platform::kPrecision24);
  for (const char* name : names) {
    Call(name);
    EXPECT_EQ(host.ControlWord(), word) << name;
  }
  EXPECT_EQ(Number(1), std::ldexp(1.0f, -30)) << "at 24 bits the probe gives 0";
  // The host itself rounds the same sum away.
  volatile double one = 1, tiny = std::ldexp(1.0, -30);
  EXPECT_EQ((one + tiny) - one, 0.0);
}

}  // namespace
}  // namespace zelk::testing
