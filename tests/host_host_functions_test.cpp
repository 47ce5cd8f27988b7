// Host functions that Lua calls: the registered wrappers, DoCall and its
// frames, the MF_ expressions, the Push Return Value actions, and how they
// nest with "Call Function".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/fpu_control.h"
#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

class HostFunctionTest : public HostTest {
 protected:
  HostFunctionTest() { OpenAll(); }

  void Register(const std::string& name, Word minimum) {
    zelk.Action(kRegisterFunction, {Text(name), Int(minimum)});
  }
  void OnFunction(const std::string& name, Instance::Body body) {
    zelk.OnEvent(kOnFunction, {Text(name)}, std::move(body));
  }

  void ReturnNumber(float value) { zelk.Action(kPushNumericReturn, {Float(value)}); }
  void ReturnText(const std::string& value) { zelk.Action(kPushStringReturn, {Text(value)}); }
  void ReturnBoolean(Word value) { zelk.Action(kPushBooleanReturn, {Int(value)}); }

  Word ParamCount() { return zelk.IntegerExpression(kParamCount); }
  float NumberParam(Word i) { return zelk.FloatExpression(kNumericParam, {Int(i)}); }
  std::string StringParam(Word i) { return zelk.TextExpression(kStringParam, {Int(i)}); }
  Word BooleanParam(Word i) { return zelk.IntegerExpression(kBooleanParam, {Int(i)}); }
  bool NameIs(const std::string& name) { return zelk.Condition(kOnFunction, {Text(name)}); }

  // The value of a Lua expression, through "Call Function".
  std::string Eval(const std::string& expression) {
    Run("function eval_() return " + expression + " end");
    Call("eval_");
    return Count() == 1 ? String(1) : "(" + std::to_string(Count()) + " results)";
  }
};

// ---- Registration

TEST_F(HostFunctionTest, TheWrapperIsExactlyTheSixLines) {
  Run("t = {}");
  const struct {
    const char* name;
    Word minimum;
  } cases[] = {{"f", 0}, {"g", 3}, {"h", -12}, {"t.m", 1}};
  for (const auto& c : cases) {
    Register(c.name, c.minimum);
    std::string n = c.name;
    EXPECT_EQ(Eval("debug.getinfo(" + n + ", 'S').source"),
              "function " + n + " (...)\n"
              "    if (select('#', ...) < " + std::to_string(c.minimum) + ") then\n"
              "        error('Called " + n + " with too few parameters')\n"
              "    end\n"
              "    return DoCall('" + n + "', ...)\n"
              "end");
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HostFunctionTest, TheMinimumCountDecidesWhetherDoCallIsReached) {
  int reached = 0;
  for (const char* name : {"f", "f2", "neg", "t.m"}) OnFunction(name, [&] { ++reached; });
  Run("t = {}");
  Register("f", 0);
  Register("neg", -1);
  Register("t.m", 2);
  Register("f2", 3);
  Register("f2", 1);  // replaces the wrapper with count 3
  const struct {
    const char* call;
    bool reaches;
  } cases[] = {
      {"f()", true},      {"neg()", true},      {"f2(1, 2)", true},     {"f2()", false},
      {"t.m(1, nil)", true}, {"t.m(1)", false},
  };
  for (const auto& c : cases) {
    reached = 0;
    errors.clear();
    Run(std::string("function caller() ") + c.call + " end");
    Call("caller");
    EXPECT_EQ(reached, c.reaches ? 1 : 0) << c.call;
    if (!c.reaches) {
      ASSERT_EQ(errors.size(), 1u) << c.call;
      EXPECT_NE(errors[0].find("with too few parameters"), std::string::npos) << errors[0];
      EXPECT_EQ(errors[0].rfind("Error calling 'caller': ", 0), 0u) << errors[0];
    }
  }
}

TEST_F(HostFunctionTest, ATrailingNilPassesTheCheckAndIsReportedByDoCall) {
  Register("pair", 2);
  Word seenCount = -1;
  OnFunction("pair", [&] { seenCount = ParamCount(); });
  Run("function caller() pair(1, nil) end");
  Call("caller");
  EXPECT_EQ(seenCount, 2);
  EXPECT_EQ(errors, std::vector<std::string>{"DoCall: Invalid parameter type at index 3 in function 'pair'"});
}

// One level's frame keeps the name of its last host call: each call in
// turn, a longer name and a shorter one among them, sees its own.
TEST_F(HostFunctionTest, HostCallsInTurnAtOneLevelEachSeeTheirOwnName) {
  for (const char* name : {"f", "ff", "g"}) {
    Register(name, 0);
    OnFunction(name, [this, name] { ReturnText(std::string("<") + name + ">"); });
  }
  Run("function caller() return f() .. ff() .. f() .. g() .. g() .. ff() end");
  Call("caller");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(String(1), "<f><ff><f><g><g><ff>");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HostFunctionTest, AnInvalidNameGivesOneReportAndChangesNoValue) {
  Run("function count_globals() local n = 0 for _ in pairs(_G) do n = n + 1 end return n end\n"
      "x = 'kept' t = {}");
  std::string globals = Eval("count_globals()");
  struct Case {
    const char* name;
    const char* reason;
  };
  // The last two are whole statements that would run if pasted into the wrapper.
  const Case cases[] = {
      {"", "not a Lua function name"},
      {"two words", "not a Lua function name"},
      {"it's", "not a Lua function name"},
      {"a+b", "not a Lua function name"},
      {"nosuch.field", "'nosuch' is not a table"},
      {"x.y", "'x' is not a table"},
      {"x:m", "'x' is not a table"},
      {"t.inner.f", "'t.inner' is not a table"},
      {"1up", "not a Lua function name"},
      {"a:b.c", "not a Lua function name"},
      {"end", "not a Lua function name"},
      {"string.end", "not a Lua function name"},
      {"f (...) end injected = true function g", "not a Lua function name"},
      {"f() end injected = true --", "not a Lua function name"},
  };
  for (const Case& c : cases) {
    errors.clear();
    Register(c.name, 0);
    EXPECT_EQ(errors, std::vector<std::string>{"Could not register function '" + std::string(c.name) + "': " + c.reason});
  }
  EXPECT_EQ(Eval("count_globals()"), globals);
  EXPECT_EQ(Eval("x"), "kept");
  EXPECT_EQ(Eval("nosuch"), "0") << "no table was created";
  EXPECT_EQ(Eval("type(t.inner)"), "nil") << "no table was created";
  EXPECT_EQ(Eval("injected"), "0") << "nothing of a name runs";
  Register("works", 0);
  EXPECT_EQ(Eval("type(works)"), "function") << "the state stays usable";
}

TEST_F(HostFunctionTest, RegisteringReplacesALuaFunctionOfTheSameName) {
  Run("function greet() return 'from lua' end");
  Register("greet", 0);
  OnFunction("greet", [&] { ReturnText("from the host"); });
  EXPECT_EQ(Eval("greet()"), "from the host");
}

// ---- DoCall and the MF_ expressions under "Call Function"

TEST_F(HostFunctionTest, ParametersOfEachTypeAndAReturnValue) {
  Register("h", 0);
  constexpr Word kCount = 6;
  struct Seen {
    Word count = -1;
    float numbers[kCount] = {};
    std::string texts[kCount];
    Word booleans[kCount] = {};
  } seen;
  OnFunction("h", [&] {
    seen.count = ParamCount();
    for (Word i = 1; i <= kCount; ++i) {
      seen.numbers[i - 1] = NumberParam(i);
      seen.texts[i - 1] = StringParam(i);
      seen.booleans[i - 1] = BooleanParam(i);
    }
    ReturnNumber(7);
  });
  Run("function caller() return h(5, 'x', true, '12', false, 0.5) end");
  Call("caller");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Number(1), 7.0f);
  EXPECT_EQ(seen.count, kCount);
  const float numbers[kCount] = {5, 0, 1, 12, 0, 0.5f};
  const char* texts[kCount] = {"5", "x", "1", "12", "0", "0.5"};
  const Word booleans[kCount] = {1, 1, 1, 1, 0, 0};
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(seen.numbers[i], numbers[i]) << i + 1;
    EXPECT_EQ(seen.texts[i], texts[i]) << i + 1;
    EXPECT_EQ(seen.booleans[i], booleans[i]) << i + 1;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HostFunctionTest, ParameterIndicesOutsideTheListReportAndGiveDefaults) {
  Register("h", 0);
  std::vector<std::string> results;
  OnFunction("h", [&] {
    for (Word index : {0, -1, 3}) {
      results.push_back(std::to_string(NumberParam(index)) + "|" + StringParam(index) + "|" +
                        std::to_string(BooleanParam(index)));
    }
  });
  Run("function caller() h(1, 2) end");
  Call("caller");
  EXPECT_EQ(results, std::vector<std::string>(3, "0.000000|0|0"));
  EXPECT_EQ(errors, std::vector<std::string>(9, "Invalid parameter index"));
}

TEST_F(HostFunctionTest, ReturnValuesComeBackInPushOrder) {
  Register("h", 0);
  OnFunction("h", [&] {
    ReturnNumber(2.5f);
    ReturnText("two");
    ReturnBoolean(3);
    ReturnBoolean(0);
    ReturnText("12");
  });
  Run(kDescribe);
  EXPECT_EQ(Eval("describe(h())"), "number=2.5,string=two,boolean=true,boolean=false,string=12");
}

TEST_F(HostFunctionTest, ANilArgumentIsReportedWithIndexTwoBeforeOnFunction) {
  Register("h", 0);
  std::vector<std::string> log;
  zelk.OnEvent(kOnError, [&] { log.push_back("error " + LastError()); });
  OnFunction("h", [&] {
    log.push_back("count " + std::to_string(ParamCount()) + " first " + std::to_string(BooleanParam(1)) +
                  " second " + StringParam(2));
  });
  Run("function caller() h(nil, 4) end");
  Call("caller");
  EXPECT_EQ(log, (std::vector<std::string>{"error DoCall: Invalid parameter type at index 2 in function 'h'",
                                           "count 2 first 0 second 4"}));
}

TEST_F(HostFunctionTest, ASecondHostCallAtTheSameLevelStartsWithNoReturns) {
  Register("h", 0);
  int calls = 0;
  OnFunction("h", [&] {
    if (++calls == 1) ReturnNumber(1);
  });
  EXPECT_EQ(Eval("select('#', h()) .. ' ' .. select('#', h())"), "1 0");
}

TEST_F(HostFunctionTest, OnFunctionReadsTheInnerLevelsResults) {
  Run("function two() return 1, 2 end\nfunction one() return 'inner' end");
  Register("h", 0);
  Word innerCount = -1;
  std::string innerResult;
  OnFunction("h", [&] {
    innerCount = Count();
    Call("one");
    innerResult = String(1);
  });
  Call("two");
  Run("function caller() h() return 'a', 'b', 'c' end");
  Call("caller");
  EXPECT_EQ(innerCount, 0) << "the fresh level has no results";
  EXPECT_EQ(innerResult, "inner");
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(String(3), "c");
}

TEST_F(HostFunctionTest, DoCallWithoutAnIdentifierIsALuaError) {
  int reached = 0;
  OnFunction("", [&] { ++reached; });
  for (const char* call : {"DoCall()", "DoCall({})", "DoCall(nil, 1)", "DoCall(true)"}) {
    errors.clear();
    Run(call);
    EXPECT_EQ(errors, std::vector<std::string>{"Error running string: DoCall: No function identifier passed"})
        << call;
  }
  EXPECT_EQ(zelk.raised(kOnFunction), 0);
  EXPECT_EQ(reached, 0);
}

// Lua guarantees a native function 20 free slots; DoCall makes room for
// every return or raises in the calling Lua code.
TEST_F(HostFunctionTest, MoreReturnsThanTheStackCanHoldAreALuaError) {
  Register("h", 0);
  Word returns = 20;
  OnFunction("h", [&] {
    for (Word i = 0; i < returns; ++i) ReturnNumber(1);
  });
  Run("function caller() return select('#', h()) end");
  Call("caller");
  EXPECT_EQ(Number(1), 20.0f);
  returns = 8001;
  Call("caller");
  EXPECT_EQ(errors, std::vector<std::string>{"Error calling 'caller': Stack error: cannot grow stack"});
  EXPECT_EQ(Count(), 0);
}

TEST_F(HostFunctionTest, ANumberIdentifierIsItsText) {
  std::string name;
  zelk.OnEvent(kOnFunction, {Text("5")}, [&] { name = "matched"; });
  Run("function caller() DoCall(5) end");
  Call("caller");
  EXPECT_EQ(name, "matched");
}

TEST_F(HostFunctionTest, TheNameTestIsExact) {
  Register("Fn", 0);
  std::vector<std::string> matched;
  for (const char* name : {"Fn", "fn", "Fn ", "F", ""}) OnFunction(name, [&matched, name] { matched.push_back(name); });
  Run("function caller() Fn() end");
  Call("caller");
  EXPECT_EQ(matched, std::vector<std::string>{"Fn"});
}

// Lua started by "Run Source String" has no "Call Function" level: the host
// call uses the base frame, where the MF_ expressions have nothing to read.
TEST_F(HostFunctionTest, HostCallsFromTheBaseFrameReportInvalidPlaces) {
  Register("h", 0);
  bool namedEventRan = false;
  std::vector<std::string> seen;
  OnFunction("h", [&] { namedEventRan = true; });
  OnFunction("", [&] {
    seen.push_back(std::to_string(ParamCount()));
    seen.push_back(std::to_string(NumberParam(1)));
    seen.push_back(StringParam(1));
    ReturnNumber(9);
  });
  Run("n = select('#', h(1, 'x'))");
  EXPECT_FALSE(namedEventRan);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0.000000", "0"}));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Invalid place to get MMF function name",  // the "h" event
                        "Invalid place to get MMF function name",  // the "" event
                        "Invalid place to get MMF parameter count",
                        "Invalid place to get MMF parameter",
                        "Invalid place to get MMF parameter",
                        "Invalid place to push MMF return value",
                    }));
  EXPECT_EQ(Eval("n"), "0");
}

// A Push Return Value outside "On Function" is kept at its level, and a host
// call that starts there empties it first.
TEST_F(HostFunctionTest, AReturnPushedByOnErrorReachesTheCallInProgress) {
  Register("h", 0);
  zelk.OnEvent(kOnError, [&] { ReturnText("from on error"); });
  OnFunction("h", [&] { ReturnText("from on function"); });
  EXPECT_EQ(Eval("table.concat({h({})}, '+')"), "from on error+from on function");
}

// ---- Reentrancy

// Three "Call Function" levels deep, each with its own host call: after the
// inner levels return, each level still has its parameters, name and results.
TEST_F(HostFunctionTest, ThreeLevelsDeepEachLevelStaysIntact) {
  Register("host", 0);
  Run("function level(n, tag)\n"
      "  local a, b = host(n, tag)\n"
      "  return n, tag, a, b\n"
      "end");
  std::vector<std::string> log;
  OnFunction("host", [&] {
    Word n = static_cast<Word>(NumberParam(1));
    std::string tag = StringParam(2);
    if (n < 3) {
      PushNumber(static_cast<float>(n + 1));
      PushText(tag + "+");
      Call("level");
      EXPECT_EQ(Count(), 4) << n;
      EXPECT_EQ(Number(1), static_cast<float>(n + 1));
      EXPECT_EQ(String(2), tag + "+");
      EXPECT_EQ(Number(3), static_cast<float>((n + 1) * 10));
      EXPECT_EQ(String(4), "r" + std::to_string(n + 1));
    }
    EXPECT_EQ(ParamCount(), 2) << n;
    EXPECT_EQ(NumberParam(1), static_cast<float>(n));
    EXPECT_EQ(StringParam(2), tag);
    EXPECT_TRUE(NameIs("host")) << n;
    log.push_back(std::to_string(n) + tag);
    ReturnNumber(static_cast<float>(n * 10));
    ReturnText("r" + std::to_string(n));
  });
  PushNumber(1);
  PushText("a");
  Call("level");
  EXPECT_EQ(log, (std::vector<std::string>{"3a++", "2a+", "1a"}));
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Number(1), 1.0f);
  EXPECT_EQ(String(2), "a");
  EXPECT_EQ(Number(3), 10.0f);
  EXPECT_EQ(String(4), "r1");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The call's results are taken off the stack before the first report, so an
// "On Error" that calls again at this level cannot hand its own values, or
// none, to the outer call in place of the outer call's own.
TEST_F(HostFunctionTest, OnErrorCallingAgainWhileResultsAreCollected) {
  Run("function mixed() return 1, nil, 3 end\n"
      "function other() return 'o', 'p', 'q', 'r' end");
  std::vector<std::string> inside;
  zelk.OnEvent(kOnError, [&] {
    Call("other");
    inside.push_back(std::to_string(Count()) + " " + String(1));
  });
  Call("mixed");
  EXPECT_EQ(errors, std::vector<std::string>{"Invalid return type at index 2 in function 'mixed'"});
  EXPECT_EQ(inside, std::vector<std::string>{"4 o"});
  ASSERT_EQ(Count(), 6) << "the inner call emptied the list being filled";
  const char* texts[] = {"o", "p", "q", "r", "0", "3"};
  for (Word i = 1; i <= 6; ++i) EXPECT_EQ(String(i), texts[i - 1]) << i;
}

// A host call made while an outer "On Function" still runs at the same level
// (Lua that "Run String" runs in the event) gets a level of its own: after
// it, the outer event reads its own name and parameters again, and the outer
// call returns what its event pushed, before the inner call and after it.
TEST_F(HostFunctionTest, AHostCallInsideOnFunctionGetsItsOwnLevel) {
  Register("outer", 0);
  Register("inner", 0);
  std::vector<std::string> log;
  // Registered first, so that the outer call's events never see it match.
  OnFunction("inner", [&] {
    log.push_back("inner sees " + std::to_string(ParamCount()) + " " + StringParam(1));
    ReturnText("from inner");
  });
  OnFunction("outer", [&] {
    log.push_back("outer sees " + std::to_string(ParamCount()));
    ReturnText("before");
    Run("inner_returned = inner('i')");
    log.push_back("then " + std::to_string(ParamCount()) + " " + StringParam(2) + (NameIs("inner") ? " inner" : " outer"));
    ReturnText("after");
  });
  EXPECT_EQ(Eval("table.concat({outer(1, 'two')}, '+')"), "before+after");
  EXPECT_EQ(Eval("inner_returned"), "from inner");
  EXPECT_EQ(log, (std::vector<std::string>{"outer sees 2", "inner sees 1 i", "then 2 two outer"}));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- Precision

class HostFunctionPrecisionTest : public HostFunctionTest,
                                  public ::testing::WithParamInterface<Precision> {};

// Lua sees 53 bits before and after the host call, the event sheet the host's
// own precision, and a "Call Function" inside the event gives it back.
TEST_P(HostFunctionPrecisionTest, EachSideRunsAtItsOwnPrecision) {
  host.SetPrecision(GetParam());
  const std::uint32_t hostWord = host.ControlWord();
  Register("h", 0);
  Run("function probe() local one, tiny = 1, 2^-30 return (one + tiny) - one end\n"
      "function precise() local before = probe() h() return before, probe() end");
  std::vector<std::uint32_t> inside;
  float innerProbe = -1;
  OnFunction("h", [&] {
    inside.push_back(host.ControlWord());
    Call("probe");
    innerProbe = Number(1);
    inside.push_back(host.ControlWord());
  });
  Call("precise");
  EXPECT_EQ(host.ControlWord(), hostWord);
  EXPECT_EQ(inside, std::vector<std::uint32_t>(2, hostWord));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Number(1), std::ldexp(1.0f, -30)) << "before the host call";
  EXPECT_EQ(Number(2), std::ldexp(1.0f, -30)) << "after the host call";
  EXPECT_EQ(innerProbe, std::ldexp(1.0f, -30)) << "in the inner call";
}

// Outside any "Call Function" the events of a host call still run at the
// host's own precision, not at a word no call has stored yet.
TEST_P(HostFunctionPrecisionTest, HostCallsFromScriptsAndVariablesHandTheHostItsPrecision) {
  host.SetPrecision(GetParam());
  const std::uint32_t hostWord = host.ControlWord();
  Register("h", 0);
  std::vector<std::uint32_t> inside;
  // At the event level the name test sees no name, so only an empty one matches.
  zelk.OnEvent(kOnFunction, {Text("")}, [&] { inside.push_back(host.ControlWord()); });
  Run("h()");
  Run("watched = setmetatable({}, {__index = function() h() return 1 end})");
  zelk.FloatExpression(kNumericVar, {Text("watched.x")});
  Call("precise");  // a call that stores the word, then fails, must not leave it behind
  Run("h()");
  EXPECT_EQ(inside, std::vector<std::uint32_t>(3, hostWord));
  EXPECT_EQ(host.ControlWord(), hostWord);
}

INSTANTIATE_TEST_SUITE_P(HostPrecisions, HostFunctionPrecisionTest,
                         ::testing::Values(Precision::k24, Precision::k64));

// ---- Two instances

// Lua calls act on the newest instance, whichever instance's Lua made them.
TEST_F(HostFunctionTest, DoCallFromTheOlderInstanceRaisesOnTheNewerOne) {
  Instance& newer = host.Create();
  std::vector<std::string> newerErrors;
  newer.OnEvent(kOnError, [&] { newerErrors.push_back(newer.TextExpression(kErrorString)); });
  // The newer instance's Lua calls its own host function "s"; in that event
  // the older instance's Lua calls "f", whose event runs on the newer one too.
  newer.Action(kOpenAllLibraries);
  newer.Action(kRegisterFunction, {Text("s"), Int(0)});
  newer.Action(kRunSourceString, {Text("function start() return s() end")});
  Register("f", 0);
  Run("function g(x) return f(x) end");
  float seenByNewer = 0;
  newer.OnEvent(kOnFunction, {Text("f")}, [&] {
    seenByNewer = newer.FloatExpression(kNumericParam, {Int(1)});
    newer.Action(kPushNumericReturn, {Float(9)});
  });
  float olderResult = 0;
  newer.OnEvent(kOnFunction, {Text("s")}, [&] {
    PushNumber(5);
    Call("g");
    olderResult = Number(1);
  });
  float seenByOlder = 0;
  OnFunction("f", [&] { seenByOlder = NumberParam(1); });
  newer.Action(kCallFunction, {Text("start")});
  EXPECT_EQ(seenByNewer, 5.0f);
  EXPECT_EQ(olderResult, 9.0f) << "the newer event's return reached the older Lua";
  EXPECT_EQ(zelk.raised(kOnFunction), 0);
  EXPECT_EQ(newer.raised(kOnFunction), 2);
  EXPECT_TRUE(newerErrors.empty()) << newerErrors.front();
  EXPECT_TRUE(errors.empty()) << errors.front();

  // Without the newer instance, the older one is current again.
  EXPECT_EQ(seenByOlder, 0.0f) << "the older instance heard of f";
  host.Destroy(newer);
  Run("function g2() return f(4) end");
  Call("g2");
  EXPECT_EQ(seenByOlder, 4.0f);
}

}  // namespace
}  // namespace zelk::testing
