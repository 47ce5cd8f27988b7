// Variables and "Call Function" by names whose keys the state keeps: the
// first access of a name takes the protected path and keeps its keys, the
// later ones read raw where that gives what Lua would. Each case runs one
// operation several times, changing the scene between runs, and every run
// must give what Lua's own semantics give, the first (protected) one's
// reports included, with the stack back at its height.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "headless/probe_exports.h"
#include "tests/lua_probe.h"

namespace zelk::testing {
namespace {

enum class Op { kSetNumber, kSetBoolean, kGetNumber, kGetBoolean, kCall, kRun };

// A value set, or a parameter queued.
struct Arg {
  char kind;  // 'n', 't' or 'b'
  float number = 0;
  const char* text = "";
};
Arg N(float number) { return {'n', number}; }
Arg T(const char* text) { return {'t', 0, text}; }
Arg B(bool truth) { return {'b', truth ? 1.0f : 0.0f}; }

class KeptKeysTest;
using Step = void (*)(KeptKeysTest&);

struct Round {
  const char* before = "";   // Lua run first, its reports not the run's
  Step also = nullptr;       // host-side work after it, its reports not the run's either
  std::vector<Arg> args{};   // the value set, or the parameters queued
  const char* expected = "";  // see KeptKeysTest::Outcome
};

struct Case {
  const char* name;
  const char* setup;   // Lua, before the first run
  Op op;
  const char* target;  // the variable, the function, or the chunk of kRun
  const char* probe;   // a Lua expression read after each run, or ""
  std::vector<Round> runs;
  Step prep = nullptr;  // host-side work after the setup
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KeptKeysTest : public LuaProbeTest, public ::testing::WithParamInterface<Case> {
 public:
  using HostTest::Call;
  using HostTest::LastError;
  using HostTest::Number;
  using HostTest::PushNumber;
  using HostTest::zelk;
  Word Height() { return FindStackHeight(host)(zelk.record()); }
  void Register(const std::string& name) { zelk.Action(kRegisterFunction, {Text(name), Int(0)}); }
  float GetNumber(const std::string& name) { return zelk.FloatExpression(kNumericVar, {Text(name)}); }
  Word GetBoolean(const std::string& name) { return zelk.IntegerExpression(kBooleanVar, {Text(name)}); }
  void SetNumber(const std::string& name, float value) { zelk.Action(kSetNumericVariable, {Text(name), Float(value)}); }
  void SetBoolean(const std::string& name, Word value) { zelk.Action(kSetBooleanVariable, {Text(name), Int(value)}); }
  void Queue(const Arg& a) {
    if (a.kind == 'n') PushNumber(a.number);
    if (a.kind == 't') PushText(a.text);
    if (a.kind == 'b') PushBoolean(a.number != 0 ? 1 : 0);
  }

  // "(r1,r2,..)", the results of the last call as texts.
  std::string Results() {
    std::string shown = "(";
    for (Word i = 1; i <= Count(); ++i) {
      if (i > 1) shown += ',';
      shown += String(i);
    }
    return shown + ")";
  }

  // What a run gave, its reports ("! report") and the probe ("= value"),
  // separated by blanks.
  std::string Outcome(const Case& c, const Round& r) {
    std::string shown;
    char number[32];
    switch (c.op) {
      case Op::kSetNumber:
        SetNumber(c.target, r.args.at(0).number);
        break;
      case Op::kSetBoolean:
        SetBoolean(c.target, r.args.at(0).number != 0 ? 1 : 0);
        break;
      case Op::kGetNumber:
        std::snprintf(number, sizeof number, "%g", GetNumber(c.target));
        shown = number;
        break;
      case Op::kGetBoolean:
        shown = std::to_string(GetBoolean(c.target));
        break;
      case Op::kCall:
        for (const Arg& a : r.args) Queue(a);
        Call(c.target);
        shown = Results();
        break;
      case Op::kRun:
        Run(c.target);
        break;
    }
    for (const std::string& report : errors) shown += (shown.empty() ? "! " : " ! ") + report;
    errors.clear();
    if (*c.probe != '\0') shown += (shown.empty() ? "= " : " = ") + Eval(c.probe);
    return shown;
  }

  bool nestedHeightKept = true;  // around the host-side work in an event
};

// A host function "host_twice" whose event calls the Lua function
// "inner.fn" with its parameter, twice, and returns ten times the result.
void HostTwice(KeptKeysTest& t) {
  t.Register("host_twice");
  t.zelk.OnEvent(kOnFunction, {Text("host_twice")}, [&t] {
    const Word before = t.Height();
    const float n = t.zelk.FloatExpression(kNumericParam, {Int(1)});
    for (int i = 0; i < 2; ++i) {  // the second one by kept keys
      t.PushNumber(n);
      t.Call("inner.fn");
    }
    if (t.Height() != before) t.nestedHeightKept = false;
    t.zelk.Action(kPushNumericReturn, {Float(t.Number(1) * 10)});
  });
}

// An "On Error" of a failed chunk, at the base level, where no call frame
// is open: it calls "inner.fn" with the global n, twice, and sets the global
// seen to the result.
void CallsInOnError(KeptKeysTest& t) {
  t.zelk.OnEvent(kOnError, [&t] {
    if (t.LastError() != "Error running string: boom") return;
    const Word before = t.Height();
    for (int i = 0; i < 2; ++i) {
      t.PushNumber(t.GetNumber("n"));
      t.Call("inner.fn");
    }
    if (t.Height() != before) t.nestedHeightKept = false;
    t.SetNumber("seen", t.Number(1));
  });
}

// Reads "ayb", whose key takes the cache's place of "axb": the same length,
// first and last byte. Its value is 2, that of "axb" another.
void ReadAyb(KeptKeysTest& t) { EXPECT_EQ(t.GetNumber("ayb"), 2.0f) << "ayb read by the key of axb"; }

// Keeps the key "obj:get" through the variable of that name. ("x:y" would
// not do: it takes the cache's place of "_G", so its walk is never raw.)
void KeepColonKey(KeptKeysTest& t) { (void)t.GetBoolean("obj:get"); }

constexpr const char* kTalliedNewindex =
    "store, writes = {}, 0\n"
    "t = setmetatable({}, {__newindex = function(_, k, v) writes = writes + 1 store[k] = v end})";
constexpr const char* kTalliedIndex =
    "reads = 0\n"
    "t = setmetatable({}, {__index = function(_, k) reads = reads + 1 return 40 + reads end})";
constexpr const char* kTalliedIndexWithX =
    "reads = 0\n"
    "t = setmetatable({x = 7}, {__index = function(_, k) reads = reads + 1 return 40 + reads end})";
constexpr const char* kTruthIndex =
    "reads = 0\n"
    "t = setmetatable({}, {__index = function() reads = reads + 1 return true end})";
constexpr const char* kTruthIndexWithFalse =
    "reads = 0\n"
    "t = setmetatable({flag = false}, {__index = function() reads = reads + 1 return true end})";
constexpr const char* kGuarded =
    "t = setmetatable({x = 1, flag = true}, {__newindex = function() error('not a plain store', 0) end})";
// Every string in the registry, the kept keys among them, made a number.
constexpr const char* kRegistryStringsToNumbers =
    "local r = debug.getregistry() for k, v in pairs(r) do if type(v) == 'string' then r[k] = 0 end end";
// Each made another string of its length.
constexpr const char* kRegistryStringsToOthers =
    "local r = debug.getregistry()\n"
    "for k, v in pairs(r) do if type(v) == 'string' then r[k] = string.rep('q', #v) end end";
// The kept "xa" made "xb": a key of its length, with a value of its own.
constexpr const char* kRegistryXaToXb =
    "local r = debug.getregistry() for k, v in pairs(r) do if v == 'xa' then r[k] = 'xb' end end";
constexpr const char* kCallError = "() ! Error calling 'f': [string \"function f(n) if n < 0 then error('negative...\"]:1: negative";

const Case kCases[] = {
    // Set Numeric/Boolean Variable: a missing key goes through __newindex,
    // every time; a key that is there is a plain store, every time.
    {"SetThroughNewindexThatStoresElsewhere", kTalliedNewindex, Op::kSetNumber, "t.x", "rawget(t, 'x'), store.x, writes",
     {{.args = {N(3)}, .expected = "= nil 3 1"},
      {.args = {N(4)}, .expected = "= nil 4 2"},
      {.args = {N(5)}, .expected = "= nil 5 3"}}},
    {"SetThroughNewindexThatDoublesThenHoldsTheKey",
     "t = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})", Op::kSetNumber, "t.x", "t.x",
     {{.args = {N(3)}, .expected = "= 6"},
      {.args = {N(3)}, .expected = "= 3"},
      {.before = "t.x = nil", .args = {N(4)}, .expected = "= 8"},
      {.args = {N(4)}, .expected = "= 4"}}},
    {"SetKeyThereOnATableWithNewindex", kGuarded, Op::kSetNumber, "t.x", "t.x",
     {{.args = {N(5)}, .expected = "= 5"},
      {.before = "t.x = 1", .args = {N(6)}, .expected = "= 6"},
      {.before = "t.x = 1", .args = {N(7)}, .expected = "= 7"}}},
    {"SetKeyRemovedBetweenRuns", kTalliedNewindex, Op::kSetNumber, "t.x", "rawget(t, 'x'), store.x, writes",
     {{.before = "rawset(t, 'x', 1)", .args = {N(5)}, .expected = "= 5 nil 0"},
      {.args = {N(6)}, .expected = "= 6 nil 0"},
      {.before = "t.x = nil", .args = {N(7)}, .expected = "= nil 7 1"},
      {.args = {N(8)}, .expected = "= nil 8 2"}}},
    {"SetGlobalThroughNewindexOnTheGlobals",
     "writes = 0\n"
     "setmetatable(_G, {__newindex = function(t, k, v)\n"
     "  if k == 'score' then writes = writes + 1 k = 'score_seen' end\n"
     "  rawset(t, k, v)\n"
     "end})",
     Op::kSetNumber, "score", "rawget(_G, 'score'), score_seen, writes",
     {{.args = {N(1)}, .expected = "= nil 1 1"},
      {.args = {N(2)}, .expected = "= nil 2 2"},
      {.args = {N(3)}, .expected = "= nil 3 3"}}},
    {"SetBooleanThroughNewindex", kTalliedNewindex, Op::kSetBoolean, "t.flag", "rawget(t, 'flag'), store.flag, writes",
     {{.args = {B(true)}, .expected = "= nil true 1"},
      {.args = {B(false)}, .expected = "= nil false 2"},
      {.args = {B(true)}, .expected = "= nil true 3"}}},
    {"SetBooleanKeyThereOnATableWithNewindex", kGuarded, Op::kSetBoolean, "t.flag", "t.flag",
     {{.args = {B(false)}, .expected = "= false"},
      {.args = {B(true)}, .expected = "= true"},
      {.args = {B(false)}, .expected = "= false"},
      {.args = {B(false)}, .expected = "= false"}}},

    // Get Numeric/Boolean Variable: a missing key comes through __index,
    // every time; what is there raw needs no metamethod.
    {"GetNumberThroughIndex", kTalliedIndex, Op::kGetNumber, "t.x", "reads",
     {{.expected = "41 = 1"}, {.expected = "42 = 2"}, {.expected = "43 = 3"}}},
    {"GetNumberThereNeedsNoIndex", kTalliedIndexWithX, Op::kGetNumber,
     "t.x", "reads",
     {{.expected = "7 = 0"},
      {.expected = "7 = 0"},
      {.before = "t.x = nil", .expected = "41 = 1"},
      {.expected = "42 = 2"},
      {.before = "t.x = 8", .expected = "8 = 2"}}},
    {"GetNumberFromANumericText", "t = {x = '12.5'}", Op::kGetNumber, "t.x", "",
     {{.expected = "12.5"}, {.expected = "12.5"}, {.before = "t.x = 3", .expected = "3"}, {.before = "t.x = '4'", .expected = "4"}}},
    {"GetNumberOfATable", "t = {x = {}}", Op::kGetNumber, "t.x", "",
     {{.expected = "0 ! t.x not a number"}, {.expected = "0 ! t.x not a number"}, {.expected = "0 ! t.x not a number"}}},
    {"GetBooleanThroughIndex", kTruthIndex, Op::kGetBoolean, "t.flag", "reads",
     {{.expected = "1 = 1"},
      {.expected = "1 = 2"},
      {.before = "rawset(t, 'flag', false)", .expected = "0 = 2"},
      {.before = "t.flag = nil", .expected = "1 = 3"}}},
    {"GetBooleanFalseThereNeedsNoIndex", kTruthIndexWithFalse,
     Op::kGetBoolean, "t.flag", "reads",
     {{.expected = "0 = 0"}, {.expected = "0 = 0"}, {.expected = "0 = 0"}}},
    {"GetGlobalThroughIndexOnTheGlobals",
     "reads = 0 setmetatable(_G, {__index = function(_, k) if k == 'level' then reads = reads + 1 return reads end end})",
     Op::kGetNumber, "level", "",
     {{.expected = "1"}, {.expected = "2"}, {.before = "rawset(_G, 'level', 9)", .expected = "9"},
      {.before = "rawset(_G, 'level', nil)", .expected = "3"}}},

    // The walk starts from the global "_G" as it is at each run.
    {"GlobalGReplaced", "a = {b = {c = 1}}", Op::kGetNumber, "a.b.c", "",
     {{.expected = "1"},
      {.expected = "1"},
      {.before = "_G = setmetatable({a = {b = {c = 42}}}, {__index = _G})", .expected = "42"},
      {.expected = "42"}}},
    {"GlobalGReplacedThenSet", "a = {b = {c = 1}}", Op::kSetNumber, "a.b.c", "_G.a.b.c, rawget(getfenv(0), 'a').b.c",
     {{.args = {N(2)}, .expected = "= 2 2"},
      {.before = "_G = setmetatable({a = {b = {c = 42}}}, {__index = _G})", .args = {N(3)}, .expected = "= 3 2"},
      {.args = {N(4)}, .expected = "= 4 2"}}},
    {"GlobalGGoneToTheGlobalsIndex", "a = {b = {c = 1}}", Op::kGetNumber, "a.b.c", "",
     {{.expected = "1"},
      {.expected = "1"},
      {.before = "local g = _G setmetatable(g, {__index = {_G = setmetatable({a = {b = {c = 5}}}, {__index = g})}}) "
                 "g._G = nil",
       .expected = "5"},
      {.expected = "5"}}},
    {"GlobalGNotATable", "a = {b = {c = 1}}", Op::kGetNumber, "a.b.c", "",
     {{.expected = "1"},
      {.before = "_G = 7", .expected = "0 ! Attempt to index field '_G' (a number value)"},
      {.expected = "0 ! Attempt to index field '_G' (a number value)"}}},
    {"GlobalGMissing", "a = {b = {c = 1}}", Op::kGetBoolean, "a.b.c", "",
     {{.expected = "1"},
      {.before = "_G = nil",
       .expected = "0 ! '_G' is not a table: open the base library first (\"Open Base\" or \"Open All Libraries\")"},
      {.expected = "0 ! '_G' is not a table: open the base library first (\"Open Base\" or \"Open All Libraries\")"}}},

    // A part that stops being a table fails as the protected walk fails.
    {"PartNoLongerATable", "a = {b = 5}", Op::kGetNumber, "a.b.c", "",
     {{.expected = "0 ! Attempt to index field 'b' (a number value)"},
      {.expected = "0 ! Attempt to index field 'b' (a number value)"},
      {.before = "a.b = {c = 3}", .expected = "3"},
      {.expected = "3"},
      {.before = "a.b = 5", .expected = "0 ! Attempt to index field 'b' (a number value)"},
      {.expected = "0 ! Attempt to index field 'b' (a number value)"}}},
    {"PartNoLongerATableInASet", "a = {b = {c = 1}}", Op::kSetBoolean, "a.b.c", "type(a.b)",
     {{.args = {B(true)}, .expected = "= table"},
      {.before = "a.b = 'text'", .args = {B(true)}, .expected = "! Attempt to index field 'b' (a string value) = string"},
      {.args = {B(true)}, .expected = "! Attempt to index field 'b' (a string value) = string"}}},
    {"PartMissingIsMadeATable", "a = {b = {c = 1}}", Op::kSetNumber, "a.b.c", "type(a.b), a.b.c",
     {{.args = {N(1)}, .expected = "= table 1"},
      {.before = "a.b = nil", .args = {N(2)}, .expected = "= table 2"},
      {.args = {N(3)}, .expected = "= table 3"}}},
    {"PartThroughIndex", "a = {b = {c = 1}}", Op::kGetNumber, "a.b.c", "",
     {{.expected = "1"},
      {.before = "a = setmetatable({}, {__index = {b = {c = 6}}})", .expected = "6"},
      {.expected = "6"}}},
    {"EmptyParts", "a = {['']= {x = 2}}", Op::kGetNumber, "a..x", "",
     {{.expected = "2"}, {.expected = "2"}, {.before = "a[''].x = 3", .expected = "3"}}},

    // A script rewrites the registry slots that hold the kept keys.
    {"RegistryStringsMadeNumbersForAGet", "xa = 1", Op::kGetNumber, "xa", "",
     {{.expected = "1"}, {.expected = "1"}, {.before = kRegistryStringsToNumbers, .expected = "1"},
      {.before = "xa = 2", .expected = "2"}, {.expected = "2"}}},
    {"RegistryStringsMadeOthersForAGet", "a = {b = 1} qq = {q = {q = 99}}", Op::kGetNumber, "a.b", "",
     {{.expected = "1"}, {.expected = "1"}, {.before = kRegistryStringsToOthers, .expected = "1"},
      {.before = "a.b = 2", .expected = "2"}, {.before = kRegistryStringsToOthers, .expected = "2"}}},
    {"RegistryKeyMadeAnotherKeyForAGet", "xa = 1 xb = 2", Op::kGetNumber, "xa", "",
     {{.expected = "1"}, {.expected = "1"}, {.before = kRegistryXaToXb, .expected = "1"}, {.expected = "1"},
      {.before = kRegistryXaToXb, .expected = "1"}}},
    {"RegistryKeyMadeAnotherKeyForASet", "xa = 1 xb = 2", Op::kSetNumber, "xa", "xa, xb",
     {{.args = {N(3)}, .expected = "= 3 2"},
      {.before = kRegistryXaToXb, .args = {N(4)}, .expected = "= 4 2"},
      {.args = {N(5)}, .expected = "= 5 2"},
      {.before = kRegistryStringsToNumbers, .args = {N(6)}, .expected = "= 6 2"}}},
    {"RegistryRewrittenForACall", "function xa(n) return n + 1 end function xb(n) return n - 1 end", Op::kCall, "xa", "",
     {{.args = {N(1)}, .expected = "(2)"},
      {.args = {N(1)}, .expected = "(2)"},
      {.before = kRegistryXaToXb, .args = {N(1)}, .expected = "(2)"},
      {.before = kRegistryStringsToNumbers, .args = {N(2)}, .expected = "(3)"},
      {.args = {N(3)}, .expected = "(4)"},
      {.before = kRegistryStringsToOthers, .args = {N(4)}, .expected = "(5)"},
      {.args = {N(5)}, .expected = "(6)"}}},
    {"RegistryRewrittenForADottedCall", "m = {f = function(n) return n * 3 end} qq = {q = {q = function() return 'wrong' end}}", Op::kCall, "m.f", "",
     {{.args = {N(1)}, .expected = "(3)"},
      {.before = kRegistryStringsToOthers, .args = {N(2)}, .expected = "(6)"},
      {.before = kRegistryStringsToNumbers, .args = {N(3)}, .expected = "(9)"},
      {.args = {N(4)}, .expected = "(12)"}}},

    // Keys that take each other's place in the cache.
    {"KeysSharingACachePlace", "axb = 1 ayb = 2", Op::kGetNumber, "axb", "",
     {{.expected = "1"}, {.expected = "1"}, {.also = ReadAyb, .expected = "1"}, {.expected = "1"},
      {.also = ReadAyb, .expected = "1"}}},
    {"KeysSharingACachePlaceInASet", "axb = 1 ayb = 2", Op::kSetNumber, "axb", "axb, ayb",
     {{.args = {N(3)}, .expected = "= 3 2"}, {.also = ReadAyb, .args = {N(4)}, .expected = "= 4 2"},
      {.args = {N(5)}, .expected = "= 5 2"}, {.also = ReadAyb, .args = {N(6)}, .expected = "= 6 2"}}},

    // Calls.
    {"CallDotted", "deep = {a = {b = {f = function(x) return x * 2, 'deep' end}}}", Op::kCall, "deep.a.b.f", "",
     {{.args = {N(21)}, .expected = "(42,deep)"},
      {.args = {N(21)}, .expected = "(42,deep)"},
      {.args = {N(4), B(true)}, .expected = "(8,deep)"}}},
    {"CallWithEachTypeQueued", kDescribe, Op::kCall, "describe", "",
     {{.args = {N(1), N(2)}, .expected = "(number=1,number=2)"},
      {.args = {N(1), N(2)}, .expected = "(number=1,number=2)"},
      {.args = {N(1), T("x y")}, .expected = "(number=1,string=x y)"},
      {.args = {B(false), N(3)}, .expected = "(boolean=false,number=3)"},
      {.args = {T("first"), B(true)}, .expected = "(string=first,boolean=true)"},
      {.args = {}, .expected = "()"},
      {.args = {N(5)}, .expected = "(number=5)"}}},
    {"CallOfAMethodWhoseNameIsAKeptKey",
     "_G['obj:get'] = function() return 'the global obj:get' end\n"
     "obj = {v = 7, get = function(self, n) return self.v + (n or 0) end}",
     Op::kCall, "obj:get", "",
     {{.args = {N(1)}, .expected = "(8)"}, {.args = {N(2)}, .expected = "(9)"}, {.args = {}, .expected = "(7)"}},
     KeepColonKey},
    {"CallOfADottedMethodWhoseNameIsAKeptKey",
     "a = {['b:c'] = function() return 'the field b:c' end, b = {w = 4, c = function(self) return self.w end}}",
     Op::kCall, "a.b:c", "",
     {{.expected = "(4)"}, {.expected = "(4)"}, {.before = "a.b.w = 5", .expected = "(5)"}},
     [](KeptKeysTest& t) { (void)t.GetBoolean("a.b:c"); }},
    {"CallOfAFunctionSetToNilThenFoundThroughIndex", "function f(n) return n + 1 end", Op::kCall, "f", "",
     {{.args = {N(1)}, .expected = "(2)"},
      {.args = {N(1)}, .expected = "(2)"},
      {.before = "f = nil setmetatable(_G, {__index = function(_, k) if k == 'f' then return function(n) return n * 10 end end end})",
       .args = {N(2)}, .expected = "(20)"},
      {.args = {N(3)}, .expected = "(30)"},
      {.before = "function f(n) return -n end", .args = {N(4)}, .expected = "(-4)"},
      {.args = {N(5)}, .expected = "(-5)"}}},
    {"CallOfAFunctionReplaced", "function f(n) return n + 1 end", Op::kCall, "f", "",
     {{.args = {N(1)}, .expected = "(2)"},
      {.args = {N(1)}, .expected = "(2)"},
      {.before = "function f(n) return n * 100, 'new' end", .args = {N(2)}, .expected = "(200,new)"},
      {.args = {N(3)}, .expected = "(300,new)"},
      {.before = "f = setmetatable({}, {__call = function(_, n) return 'called', n end})", .args = {N(4)},
       .expected = "(called,4)"},
      {.args = {N(5)}, .expected = "(called,5)"}}},
    {"CallOfAFunctionThatRaises", "function f(n) if n < 0 then error('negative') end return n end", Op::kCall, "f", "",
     {{.args = {N(-1)}, .expected = kCallError},
      {.args = {N(-1)}, .expected = kCallError},
      {.args = {N(1)}, .expected = "(1)"},
      {.args = {N(-1)}, .expected = kCallError}}},
    {"CallOfANonFunction", "f = 5", Op::kCall, "f", "",
     {{.args = {N(1)}, .expected = "() ! Error calling 'f': attempt to call a number value"},
      {.args = {N(1)}, .expected = "() ! Error calling 'f': attempt to call a number value"},
      {.before = "f = false", .args = {N(1)}, .expected = "() ! Error calling 'f': attempt to call a boolean value"},
      {.before = "f = nil", .args = {N(1)}, .expected = "() ! Error calling 'f': attempt to call a nil value"},
      {.before = "f = 5", .args = {N(1)}, .expected = "() ! Error calling 'f': attempt to call a number value"}}},
    {"CallWithResultsRefused", "function f(n) return n, {}, 'ok' end", Op::kCall, "f", "",
     {{.args = {N(1)}, .expected = "(1,0,ok) ! Invalid return type at index 2 in function 'f'"},
      {.args = {N(2)}, .expected = "(2,0,ok) ! Invalid return type at index 2 in function 'f'"},
      {.args = {N(3)}, .expected = "(3,0,ok) ! Invalid return type at index 2 in function 'f'"}}},
    {"CallOfADottedNameWhosePartStopsBeingATable", "a = {b = {f = function() return 1 end}}", Op::kCall, "a.b.f", "",
     {{.expected = "(1)"},
      {.expected = "(1)"},
      {.before = "a.b = 5", .expected = "() ! Attempt to index field 'b' (a number value)"},
      {.expected = "() ! Attempt to index field 'b' (a number value)"}}},

    // Host-side work nested in events: an "On Function" of a call by kept
    // keys, and an "On Error" at the base level. Both levels' results count.
    {"NestedInOnFunctionOfACall", "inner = {fn = function(n) return n + 1 end} function outer(n) return host_twice(n) + 1 end",
     Op::kCall, "outer", "",
     {{.args = {N(1)}, .expected = "(21)"},
      {.args = {N(2)}, .expected = "(31)"},
      {.before = "inner.fn = function(n) return n * 2 end", .args = {N(3)}, .expected = "(61)"}},
     HostTwice},
    {"NestedInOnErrorOfARunString", "inner = {fn = function(n) return n + 1 end}", Op::kRun,
     "n = (n or 0) + 1 error('boom', 0)", "seen",
     {{.expected = "! Error running string: boom = 2"},
      {.expected = "! Error running string: boom = 3"},
      {.before = "inner.fn = function(n) return n * 2 end", .expected = "! Error running string: boom = 6"},
      {.expected = "! Error running string: boom = 8"}},
     CallsInOnError},
};

TEST_P(KeptKeysTest, EveryRunGivesWhatLuaGives) {
  const Case& c = GetParam();
  Run(c.setup);
  if (c.prep != nullptr) c.prep(*this);
  ASSERT_TRUE(errors.empty()) << "setup: " << errors.front();
  const Word height = Height();
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Round& r = c.runs[i];
    SCOPED_TRACE("run " + std::to_string(i + 1) + (*r.before != '\0' ? std::string(" after: ") + r.before : ""));
    Run(r.before);
    if (r.also != nullptr) r.also(*this);
    ASSERT_TRUE(errors.empty()) << "before: " << errors.front();
    EXPECT_EQ(Outcome(c, r), r.expected);
    EXPECT_EQ(Height(), height) << "the Lua stack moved";
  }
  EXPECT_TRUE(nestedHeightKept) << "host-side work nested in an event left the stack moved";
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptKeysTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The table's premise: a run after the first of each operation skips the
// runner, the C function that carries the protected path, which a call
// hook sees as one call more. With no runner the cases above would test
// the protected path alone.
TEST_F(KeptKeysTest, LaterRunsOfEachOperationSkipTheProtectedPath) {
  Run("calls = 0 a = {x = 1} b = {flag = false} c = {x = 1} d = {flag = false} deep = {f = function(n) return n end}\n"
      "debug.sethook(function() calls = calls + 1 end, 'c')");
  // The calls the hook saw during `op` and the reading; each name has a
  // part of its own, so that its first run finds a key not kept.
  auto callsDuring = [&](auto op) {
    Run("calls = 0");
    op();
    Run("seen_calls = calls");
    return std::stoi(zelk.TextExpression(kStringVar, {Text("seen_calls")}));
  };
  const int reading = callsDuring([] {});
  struct Kind {
    const char* name;
    std::function<void()> op;
    int called;  // the Lua functions it calls itself
  };
  const Kind kinds[] = {
      {"Set Numeric Variable", [&] { SetNumber("a.x", 2); }, 0},
      {"Set Boolean Variable", [&] { SetBoolean("b.flag", 1); }, 0},
      {"Get Numeric Variable", [&] { (void)GetNumber("c.x"); }, 0},
      {"Get Boolean Variable", [&] { (void)GetBoolean("d.flag"); }, 0},
      {"Call Function",
       [&] {
         PushNumber(1);
         Call("deep.f");
       },
       1},
  };
  for (const Kind& k : kinds) {
    EXPECT_EQ(callsDuring(k.op) - reading, k.called + 1) << k.name << ": the first run, through the runner";
    for (int run = 2; run <= 3; ++run)
      EXPECT_EQ(callsDuring(k.op) - reading, k.called) << k.name << ": run " << run << ", raw";
  }
  Run("debug.sethook()");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A runaway call by kept keys is stopped by the time limit as the first one.
TEST_F(KeptKeysTest, TheTimeLimitStopsARawCall) {
  // Spins two seconds at most, so that a run the limit misses ends too.
  Run("function f(spin) local stop = os.clock() + 2 while spin and os.clock() < stop do end return 1 end");
  zelk.Action(kSetScriptTimeLimit, {Float(50)});
  for (int run = 1; run <= 3; ++run) {
    PushBoolean(0);
    Call("f");
    EXPECT_EQ(Results(), "(1)") << run;
    PushBoolean(1);
    Call("f");
    ASSERT_EQ(errors.size(), 1u) << run << ": " << Results();
    EXPECT_NE(errors[0].find("script ran longer than 50 ms"), std::string::npos) << run << ": " << errors[0];
    errors.clear();
  }
}

// One call made again and again sees one stack: the first run, protected,
// and the later ones, by kept keys, both call the function straight from the
// outermost level, with no runner's level below it. Were the first to run it
// inside the runner, that C function would end the traceback of
// ErrorDetail$() ("[C]: ?"), debug.getinfo would count it, and it would cost
// one of Lua's nested C calls, so that nesting through "On Function" went
// one level deeper on later runs.
TEST_F(KeptKeysTest, ACallByKeptKeysSeesTheStackOfTheFirst) {
  Run("function fails() error('bad') end\n"
      "function levels() local n = 0 while debug.getinfo(n + 1) do n = n + 1 end return n end\n"
      "function endless(n) depth = n again(n + 1) end\n"
      "n = 5");
  Register("again");
  zelk.OnEvent(kOnFunction, {Text("again")}, [&] {
    PushNumber(zelk.FloatExpression(kNumericParam, {Int(1)}));
    Call("endless");
  });
  for (const char* name : {"fails", "n"}) {
    std::vector<std::string> details;
    for (int run = 1; run <= 3; ++run) {
      Call(name);
      details.push_back(zelk.TextExpression(kErrorDetail));
    }
    EXPECT_EQ(details, std::vector<std::string>(3, details[0])) << name << ": ErrorDetail$()";
  }
  std::vector<std::string> levels, depths;
  for (int run = 1; run <= 3; ++run) {
    Call("levels");
    levels.push_back(Results());
    PushNumber(1);
    Call("endless");
    depths.push_back(Eval("depth"));
  }
  EXPECT_EQ(levels, std::vector<std::string>(3, levels[0])) << "the levels a called function sees";
  EXPECT_EQ(depths, std::vector<std::string>(3, "100")) << "the depth nesting reaches";
}

// The instance destroyed in the "On Function" of a call by kept keys: the
// call ends cleanly, as the protected one does (host_destroyed_in_event_test).
TEST(KeptKeysDestroyed, InTheOnFunctionOfARawCall) {
  Host host;
  Instance& watcher = host.Create();
  Instance* doomed = &host.Create();
  doomed->Action(kOpenAllLibraries);
  doomed->Action(kRegisterFunction, {Text("bye"), Int(0)});
  doomed->Action(kRunSourceString,
                 {Text("function f(go) if go then bye() end local t = {} for i = 1, 200 do t[i] = i .. 'x' end\n"
                       "collectgarbage() mmf.LocalStore.SetValue(2, #t) return #t end")});
  doomed->OnEvent(kOnFunction, {Text("bye")}, [&] {
    host.Destroy(*doomed);
    doomed = nullptr;
  });
  doomed->Action(kPushBooleanParameter, {Int(0)});
  doomed->Action(kCallFunction, {Text("f")});
  ASSERT_EQ(doomed->FloatExpression(kNumericReturn, {Int(1)}), 200.0f) << "the first call, which keeps the keys";
  doomed->Action(kPushBooleanParameter, {Int(1)});
  doomed->Action(kCallFunction, {Text("f")});
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(watcher.FloatExpression(kLocalVal, {Int(2)}), 200.0f) << "the Lua work after the host call";
  for (const std::string& fault : host.faults()) ADD_FAILURE() << "host fault: " << fault;
}

}  // namespace
}  // namespace zelk::testing
