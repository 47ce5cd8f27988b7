// Every allocation may fail. Each scenario of an event sheet runs once to
// count the growing allocations its Lua work makes, then once with each of
// them failing in turn, in an instance of its own: nothing ends the process
// or escapes the extension, the Lua stack is back at its height, the failure
// is reported (or the work went through), and once memory is back the
// instance works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "headless/probe_exports.h"
#include "tests/ace_codes.h"
#include "tests/standard_files.h"
#include "tests/temp_folder.h"
#include "tools/console_exports.h"

namespace zelk::testing {
namespace {

using namespace zelk::headless;
using namespace zelk::codes;

// Files for "Run Source File", written once for the whole suite.
class ScriptFiles {
 public:
  std::string Path(const std::string& name, const std::string& source) {
    const std::string path = folder_.Path(name);
    return std::filesystem::exists(path) ? path : folder_.Write(name, source);
  }

 private:
  TempFolder folder_{"zelk-allocation"};
};

ScriptFiles& Files() {
  static ScriptFiles files;
  return files;
}

void Collect(const char* text, unsigned length, void* user) {
  static_cast<std::string*>(user)->append(text, length);
}

// One instance for one run of a scenario, with its reports recorded.
struct Trial {
  explicit Trial(Host& h) : host(h), zelk(h.Create()), object(h.CreateObject()) {
    zelk.OnEvent(kOnError, [this] { reports.push_back(zelk.TextExpression(kErrorString)); });
  }
  ~Trial() {
    if (!destroyed) host.Destroy(zelk);
    host.DestroyObject(object);
  }
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  void Run(const std::string& source) { zelk.Action(kRunSourceString, {Text(source)}); }
  void RunFile(const std::string& path) { zelk.Action(kRunSourceFile, {Text(path)}); }
  void Call(const std::string& name) { zelk.Action(kCallFunction, {Text(name)}); }
  void PushNumber(float number) { zelk.Action(kPushNumericParameter, {Float(number)}); }
  void PushText(const std::string& text) { zelk.Action(kPushStringParameter, {Text(text)}); }
  void Register(const std::string& name, Word minimum) { zelk.Action(kRegisterFunction, {Text(name), Int(minimum)}); }
  Word Height() { return FindStackHeight(host)(zelk.record()); }
  // Destroys the instance from inside one of its own events.
  void Vanish() {
    destroyed = true;
    host.Destroy(zelk);
  }

  // Lua's tostring of an expression, read back unarmed; its own reports are
  // not the scenario's.
  std::string Eval(const std::string& expression) {
    const std::size_t before = reports.size();
    Run("eval__ = tostring(" + expression + ")");
    std::string shown = zelk.TextExpression(kStringVar, {Text("eval__")});
    reports.resize(before);
    return shown;
  }
  // The results of the last "Call Lua Function", as the sheet reads them.
  std::string Results() {
    std::string shown = std::to_string(zelk.IntegerExpression(kReturnCount));
    for (Word i = 1; i <= zelk.IntegerExpression(kReturnCount); ++i) {
      shown.push_back(' ');
      shown += zelk.TextExpression(kStringReturn, {Int(i)});
    }
    return shown;
  }
  // The watch's reading of a variable, which reports nothing and runs no Lua
  // code: "-" when it is unset.
  std::string Peek(const std::string& name) {
    std::string shown;
    auto peek = reinterpret_cast<run::PeekFn>(host.Symbol(run::kPeekExport));
    const Word set = host.Enter(run::kPeekExport, [&] { return peek(zelk.record(), name.c_str(), Collect, &shown); });
    return set ? shown : "-";
  }

  Host& host;
  Instance& zelk;
  ObjectRecord& object;  // exported under ID 1 by the scenarios of mmf
  std::vector<std::string> reports;  // ErrorString$( as each "On Error" saw it
  std::string value;      // what the scenario's own reading gave
  bool destroyed = false;
  bool heightKept = true;  // at the host-side work nested in an event
};

using Step = void (*)(Trial&);
using Reading = std::string (*)(Trial&);

struct Scenario {
  const char* name;
  Step setup;        // unarmed, before the count
  Step run;          // armed
  Reading outcome;   // what the run left, read unarmed
  bool runsChunk = false;  // its chunk first sets ran__, so a loading failure after it is misreported
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

void Nothing(Trial&) {}
std::string NoOutcome(Trial&) { return {}; }
void OpenAll(Trial& t) { t.zelk.Action(kOpenAllLibraries); }

// What the scripts of the scenarios call.
constexpr const char* kScripts = R"(
  function echo(...) return ... end
  function count(...) return select('#', ...) end
  obj = {v = 7, get = function(self, n) return self.v + (n or 0), 'method' end}
  deep = {a = {b = {f = function(x) return x * 2, 'deep' end}}}
  reg = {sub = {}}
  num = 5
  guarded = setmetatable({}, {
    __index = function(t, k) error('no field ' .. k) end,
    __newindex = function(t, k, v) error('read-only ' .. k) end})
  function uses_triple(n) local a, b, c = triple(n, 'x') return a + 1, b .. '!', c end
  function uses_nest(n) return nest(n) + 1 end
  function inner(n) return n * 10, 'inner text' end
  function twice(n) return n * 2 end
  function start_wide(n)
    local args = {} for i = 1, n do args[i] = i end
    return select('#', wide(unpack(args)))
  end
)";

void OpenAllAndDefine(Trial& t) {
  OpenAll(t);
  t.Run(kScripts);
}

// A host function with three results, and one whose event runs host-side
// work nested in it, checking the stack height around that work.
void WithHostFunctions(Trial& t) {
  OpenAllAndDefine(t);
  t.Register("triple", 1);
  t.zelk.OnEvent(kOnFunction, {Text("triple")}, [&t] {
    const float n = t.zelk.FloatExpression(kNumericParam, {Int(1)});
    t.zelk.Action(kPushNumericReturn, {Float(n * 3)});
    t.zelk.Action(kPushStringReturn, {Text("text " + t.zelk.TextExpression(kStringParam, {Int(2)}))});
    t.zelk.Action(kPushBooleanReturn, {Int(1)});
  });
  t.Register("nest", 1);
  t.zelk.OnEvent(kOnFunction, {Text("nest")}, [&t] {
    const Word before = t.Height();
    t.Run("nested_ran = (nested_ran or 0) + 1 nested_text = 'a text new to the state'");
    if (t.Height() != before) t.heightKept = false;
    t.PushNumber(t.zelk.FloatExpression(kNumericParam, {Int(1)}));
    t.Call("inner");
    if (t.Height() != before) t.heightKept = false;
    t.zelk.Action(kPushNumericReturn, {Float(t.zelk.FloatExpression(kNumericReturn, {Int(1)}))});
  });
}

// Host-side work in the event of a host call whose arguments fill the
// stack, so that making room for the work must grow it.
void WithAWideHostCall(Trial& t) {
  OpenAllAndDefine(t);
  t.Register("wide", 0);
  t.zelk.OnEvent(kOnFunction, {Text("wide")}, [&t] {
    const Word before = t.Height();
    for (int i = 0; i < 60; ++i) t.PushNumber(static_cast<float>(i));
    t.Call("echo");
    t.Run("wide_ran = (wide_ran or 0) + 1");
    t.zelk.Action(kSetNumericVariable, {Text("wide.a.b"), Float(1)});
    if (t.Height() != before) t.heightKept = false;
    t.zelk.Action(kPushNumericReturn, {Float(static_cast<float>(t.zelk.IntegerExpression(kReturnCount)))});
  });
}

void WithVanishingFunction(Trial& t) {
  OpenAllAndDefine(t);
  t.Register("vanish", 0);
  t.zelk.OnEvent(kOnFunction, {Text("vanish")}, [&t] { t.Vanish(); });
}

void WithVanishingOnError(Trial& t) {
  OpenAllAndDefine(t);
  t.zelk.OnEvent(kOnError, [&t] {
    if (!t.destroyed) t.Vanish();
  });
}

// An exported object, and the application's globals.
void WithExportedObject(Trial& t) {
  OpenAllAndDefine(t);
  t.zelk.Action(kExportObject, {Object(t.object.record()), Int(1)});
  if (t.host.app().values().size() == 0) {
    AppRecord& app = t.host.NewApp(1, 1);
    app.values().SetInteger(0, 42);
    app.SetString(0, "a global text");
    t.host.SetRunningApp(app);
  }
}

std::string ConsoleRun(Trial& t, const char* chunk) {
  std::string shown;
  auto console = reinterpret_cast<run::ConsoleRunFn>(t.host.Symbol(run::kConsoleRunExport));
  const Word status =
      t.host.Enter(run::kConsoleRunExport, [&] { return console(t.zelk.record(), chunk, Collect, &shown); });
  return std::to_string(status) + " " + shown;
}

std::string Ran(Trial& t) { return t.Peek("ran__") + " " + t.Peek("after__"); }
std::string Value(Trial& t) { return t.value; }
std::string CallResults(Trial& t) { return t.Results(); }

const Scenario kScenarios[] = {
    // "Run Source String" and "Run Source File".
    {"RunString", OpenAllAndDefine,
     [](Trial& t) { t.Run("ran__ = true local t = {} for i = 1, 20 do t[i] = {i, 'item ' .. i} end after__ = #t"); },
     Ran, true},
    {"RunStringSyntaxError", OpenAllAndDefine, [](Trial& t) { t.Run("ran__ = true x = = 1"); }, Ran},
    {"RunStringRuntimeError", OpenAllAndDefine,
     [](Trial& t) { t.Run("ran__ = true local t = {'a text new to the state'} error('boom ' .. #t)"); }, Ran,
     true},
    {"RunStringErrorObject", OpenAllAndDefine, [](Trial& t) { t.Run("ran__ = true error({code = 1})"); }, Ran,
     true},
    {"RunFile", OpenAllAndDefine,
     [](Trial& t) {
       t.RunFile(Files().Path("plain.lua", "ran__ = true\nlocal t = {}\nfor i = 1, 20 do t[i] = {i} end\nafter__ = #t\n"));
     },
     Ran, true},
    {"RunFileSyntaxError", OpenAllAndDefine,
     [](Trial& t) { t.RunFile(Files().Path("syntax.lua", "ran__ = true\nx = = 1\n")); }, Ran},
    {"RunFileRuntimeError", OpenAllAndDefine,
     [](Trial& t) { t.RunFile(Files().Path("raises.lua", "ran__ = true\nlocal s = 'new' .. 'text'\nerror(s)\n")); },
     Ran, true},
    {"RunFileErrorObject", OpenAllAndDefine,
     [](Trial& t) { t.RunFile(Files().Path("object.lua", "ran__ = true\nerror(true)\n")); }, Ran, true},

    // "Call Lua Function".
    {"CallFunction", OpenAllAndDefine,
     [](Trial& t) {
       t.PushNumber(1);
       t.PushText("a text the state has never held");
       t.Call("echo");
     },
     CallResults},
    {"CallDotted", OpenAllAndDefine,
     [](Trial& t) {
       t.PushNumber(21);
       t.Call("deep.a.b.f");
     },
     CallResults},
    // The same calls again once a first call kept their keys: raw where
    // only numbers are queued; a new text takes the protected path.
    {"CallWithKeptKeys",
     [](Trial& t) {
       OpenAllAndDefine(t);
       t.PushNumber(21);
       t.Call("deep.a.b.f");
     },
     [](Trial& t) {
       t.PushNumber(21);
       t.Call("deep.a.b.f");
     },
     CallResults},
    {"CallWithKeptKeysAndANewText",
     [](Trial& t) {
       OpenAllAndDefine(t);
       t.PushNumber(1);
       t.Call("echo");
     },
     [](Trial& t) {
       t.PushNumber(1);
       t.PushText("a text the state has never held");
       t.Call("echo");
     },
     CallResults},
    {"CallDottedCreatingTables", OpenAllAndDefine, [](Trial& t) { t.Call("fresh.path.fn"); }, CallResults},
    {"CallMethod", OpenAllAndDefine,
     [](Trial& t) {
       t.PushNumber(3);
       t.Call("obj:get");
     },
     CallResults},
    {"CallSixtyParameters", OpenAllAndDefine,
     [](Trial& t) {
       for (int i = 0; i < 60; ++i) {
         if (i % 2 == 0) t.PushNumber(static_cast<float>(i));
         else t.PushText(std::string("parameter ").append(std::to_string(i)));
       }
       t.Call("echo");
     },
     CallResults},
    {"CallQueueTooLongForTheStack",
     [](Trial& t) {
       OpenAllAndDefine(t);
       for (int i = 0; i < 8200; ++i) t.PushNumber(static_cast<float>(i));
     },
     [](Trial& t) { t.Call("count"); }, CallResults},

    // A host function through DoCall and "On Function".
    {"HostFunctionWithSeveralResults", WithHostFunctions,
     [](Trial& t) {
       t.PushNumber(5);
       t.Call("uses_triple");
     },
     CallResults},
    {"HostWorkNestedInOnFunction", WithHostFunctions,
     [](Trial& t) {
       t.PushNumber(4);
       t.Call("uses_nest");
     },
     [](Trial& t) { return t.Results() + (t.heightKept ? "" : " nested work left the stack moved"); }},

    {"HostWorkAboveAWideHostCall", WithAWideHostCall,
     [](Trial& t) {
       t.PushNumber(220);
       t.Call("start_wide");
     },
     [](Trial& t) { return t.Results() + (t.heightKept ? "" : " nested work left the stack moved"); }},

    // "Register MMF Function".
    {"RegisterFunction", OpenAllAndDefine, [](Trial& t) { t.Register("plain_fn", 0); },
     [](Trial& t) { return t.Eval("type(plain_fn)"); }},
    {"RegisterDotted", OpenAllAndDefine, [](Trial& t) { t.Register("reg.sub.fn", 2); },
     [](Trial& t) { return t.Eval("type(reg.sub.fn)"); }},
    {"RegisterRefused", OpenAllAndDefine, [](Trial& t) { t.Register("num.fn", 0); },
     [](Trial& t) { return t.Eval("num"); }},

    // The variables.
    {"SetVariables", OpenAllAndDefine,
     [](Trial& t) {
       t.zelk.Action(kSetNumericVariable, {Text("score"), Float(12)});
       t.zelk.Action(kSetStringVariable, {Text("title"), Text("a title new to the state")});
       t.zelk.Action(kSetBooleanVariable, {Text("flag"), Int(1)});
     },
     [](Trial& t) { return t.Eval("score .. ' ' .. title .. ' ' .. tostring(flag)"); }},
    {"GetVariables",
     [](Trial& t) {
       OpenAllAndDefine(t);
       t.Run("score = 12 title = 'title' flag = true");
     },
     [](Trial& t) {
       t.value = std::to_string(t.zelk.FloatExpression(kNumericVar, {Text("score")})) + " " +
                 t.zelk.TextExpression(kStringVar, {Text("title")}) + " " +
                 std::to_string(t.zelk.IntegerExpression(kBooleanVar, {Text("flag")}));
     },
     Value},
    {"DottedVariables", OpenAllAndDefine,
     [](Trial& t) {
       t.zelk.Action(kSetNumericVariable, {Text("made.on.the.way"), Float(7)});
       t.value = std::to_string(t.zelk.FloatExpression(kNumericVar, {Text("made.on.the.way")}));
     },
     [](Trial& t) { return t.value + " " + t.Eval("made.on.the.way"); }},
    {"VariablesWithKeptKeys",
     [](Trial& t) {
       OpenAllAndDefine(t);
       t.Run("made = {}");
       t.zelk.Action(kSetNumericVariable, {Text("score"), Float(12)});
       t.zelk.Action(kSetBooleanVariable, {Text("made.x"), Int(1)});
       (void)t.zelk.FloatExpression(kNumericVar, {Text("score")});
       (void)t.zelk.IntegerExpression(kBooleanVar, {Text("made.x")});
     },
     [](Trial& t) {
       t.zelk.Action(kSetNumericVariable, {Text("score"), Float(13)});
       t.zelk.Action(kSetBooleanVariable, {Text("made.x"), Int(0)});
       t.value = std::to_string(t.zelk.FloatExpression(kNumericVar, {Text("score")})) + " " +
                 std::to_string(t.zelk.IntegerExpression(kBooleanVar, {Text("made.x")}));
     },
     [](Trial& t) { return t.value + " " + t.Eval("score .. ' ' .. tostring(made.x)"); }},
    {"VariablesThroughRaisingMetamethods", OpenAllAndDefine,
     [](Trial& t) {
       t.value = std::to_string(t.zelk.FloatExpression(kNumericVar, {Text("guarded.x")}));
       t.zelk.Action(kSetNumericVariable, {Text("guarded.y"), Float(1)});
     },
     Value},

    // The local stores, from the sheet and from Lua.
    {"LocalStoresFromTheSheet", OpenAllAndDefine,
     [](Trial& t) {
       t.zelk.Action(kSetLocalValue, {Int(3), Float(9)});
       t.zelk.Action(kSetLocalString, {Int(4), Text("stored")});
       t.value = std::to_string(t.zelk.FloatExpression(kLocalVal, {Int(3)})) + " " +
                 t.zelk.TextExpression(kLocalStr, {Int(4)});
     },
     Value},
    {"LocalStoresFromLua", OpenAllAndDefine,
     [](Trial& t) {
       t.Run("ran__ = true mmf.LocalStore.SetValue(1, 5) mmf.LocalStore.SetString(2, 'a text new to the state')\n"
             "after__ = mmf.LocalStore.GetValue(1) .. mmf.LocalStore.GetString(2)");
     },
     Ran, true},

    // The mmf functions.
    {"MmfFunctions", WithExportedObject,
     [](Trial& t) {
       t.Run("ran__ = true mmf.Object.SetX(1, mmf.Object.GetX(1) + 5)\n"
             "local x, y = mmf.Object.GetPosition(1)\n"
             "mmf.Object.SetString(1, 1, 'a text new to the state')\n"
             "after__ = x .. ',' .. y .. ' ' .. mmf.Object.GetString(1, 1) .. ' ' ..\n"
             "  tostring(mmf.CollisionMask.TestPoint(1, 2, 0)) .. ' ' ..\n"
             "  mmf.GetGlobalValue(1) .. ' ' .. mmf.GetGlobalString(1)");
     },
     Ran, true},
    {"MmfFunctionRaising", WithExportedObject, [](Trial& t) { t.Run("ran__ = true mmf.Object.GetX(99)"); }, Ran,
     true},

    // Opening the libraries.
    {"OpenAllLibraries", Nothing, OpenAll, NoOutcome},
    {"OpenBase", Nothing, [](Trial& t) { t.zelk.Action(kOpenBase); }, NoOutcome},
    {"OpenPackage", Nothing, [](Trial& t) { t.zelk.Action(kOpenPackage); }, NoOutcome},
    {"OpenTable", Nothing, [](Trial& t) { t.zelk.Action(kOpenTable); }, NoOutcome},
    {"OpenIo", Nothing, [](Trial& t) { t.zelk.Action(kOpenIo); }, NoOutcome},
    {"OpenOs", Nothing, [](Trial& t) { t.zelk.Action(kOpenOs); }, NoOutcome},
    {"OpenString", Nothing, [](Trial& t) { t.zelk.Action(kOpenString); }, NoOutcome},
    {"OpenMath", Nothing, [](Trial& t) { t.zelk.Action(kOpenMath); }, NoOutcome},
    {"OpenDebug", Nothing, [](Trial& t) { t.zelk.Action(kOpenDebug); }, NoOutcome},
    {"OpenBit", Nothing, [](Trial& t) { t.zelk.Action(kOpenBit); }, NoOutcome},

    // The exports for tools: the console and the watch.
    {"ConsoleChunk", OpenAllAndDefine,
     [](Trial& t) { t.value = ConsoleRun(t, "return twice(21), 'a ' .. 'new text', {}"); },
     [](Trial& t) { return t.value.substr(0, t.value.find("table: ")); }},
    {"ConsoleChunkRaising", OpenAllAndDefine, [](Trial& t) { t.value = ConsoleRun(t, "error({})"); }, Value},
    {"Watch", OpenAllAndDefine, [](Trial& t) { t.value = t.Peek("deep.a.b.f") != "-" ? "set" : "unset"; }, Value},

    // The instance destroyed in its own events.
    {"DestroyedInItsOnFunction", WithVanishingFunction, [](Trial& t) { t.Run("vanish() after__ = 1"); },
     NoOutcome},
    {"DestroyedInItsOnError", WithVanishingOnError, [](Trial& t) { t.Run("error('bye')"); }, NoOutcome},
};

bool MentionsMemory(const std::string& report) {
  return report.find("memory") != std::string::npos;
}

// Memory is back: the instance runs Lua, and events see its values.
void ExpectWorksIn(Trial& t) {
  t.reports.clear();
  OpenAll(t);
  t.Run("works__ = (works__ or 0) + 1");
  ASSERT_FALSE(t.destroyed) << "destroyed by a report: " << t.reports.front();
  EXPECT_EQ(t.zelk.FloatExpression(kNumericVar, {Text("works__")}), 1) << "the instance works once memory is back";
  EXPECT_TRUE(t.reports.empty()) << t.reports.front();
}

// What one run of a scenario left.
struct Observation {
  Word counted = 0;  // growths made by the armed part
  std::vector<std::string> reports;
  std::string outcome;
  bool destroyed = false;
};

class AllocationFailureTest : public ::testing::TestWithParam<Scenario> {
 protected:
  AllocationFailureTest() : fail(FindFailAllocation(host)) {}

  void SetUp() override {
    ASSERT_NE(fail, nullptr) << "the library has no " << kFailAllocationExport;
    ASSERT_NE(FindStackHeight(host), nullptr) << "the library has no " << kStackHeightExport;
  }

  void TearDown() override {
    if (fail != nullptr) fail(0);
    for (const std::string& fault : host.faults()) ADD_FAILURE() << "host fault: " << fault;
  }

  // Runs the scenario in a new instance with the k-th growth of its armed
  // part failing (none for k = 0), and checks what holds at every k.
  Observation Observe(const Scenario& s, Word k) {
    Observation o = ObserveInTrial(s, k);
    if (!StandardFilesOpen()) {
      std::fprintf(stderr, "%s: the process's standard files closed with growth %d failing\n", s.name, k);
      std::_Exit(1);  // what the test would print is lost
    }
    return o;
  }

  Observation ObserveInTrial(const Scenario& s, Word k) {
    Trial t(host);
    s.setup(t);
    t.reports.clear();
    const Word height = t.Height();
    fail(k);
    s.run(t);
    std::string shown, detail;
    if (!t.destroyed) {
      shown = t.zelk.TextExpression(kErrorString);
      detail = t.zelk.TextExpression(kErrorDetail);
    }
    Observation o{fail(0), t.reports, {}, t.destroyed};
    if (k > 0) {
      EXPECT_GE(o.counted, k) << "the armed growth was never reached: the count is not repeatable";
    }
    if (!t.destroyed) {
      EXPECT_EQ(t.Height(), height) << "the Lua stack moved";
      EXPECT_EQ(detail.substr(0, shown.size()), shown) << "ErrorDetail$() begins with ErrorString$()";
      o.outcome = s.outcome(t);
      if (s.runsChunk && t.Peek("ran__") == "true") {
        for (const std::string& report : o.reports)
          EXPECT_EQ(report.rfind("Error loading", 0), std::string::npos) << "the chunk ran, yet: " << report;
      }
      ExpectWorksIn(t);
    } else {
      Trial next(host);
      ExpectWorksIn(next);
    }
    return o;
  }

  Host host;
  FailAllocationFn fail;
};

int FailureCount() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

TEST_P(AllocationFailureTest, EveryGrowthMayFail) {
  const Scenario& s = GetParam();
  const Observation unarmed = Observe(s, 0);
  ASSERT_FALSE(HasFailure()) << "unarmed";
  std::vector<Word> failing;  // a few are enough to tell the fault
  for (Word k = 1; k <= unarmed.counted && failing.size() < 3; ++k) {
    SCOPED_TRACE(std::string(s.name) + ": growth " + std::to_string(k) + " of " + std::to_string(unarmed.counted) +
                 " failing");
    const int before = FailureCount();
    const Observation o = Observe(s, k);
    const bool memoryReported = std::any_of(o.reports.begin(), o.reports.end(), MentionsMemory);
    if (!memoryReported) {
      EXPECT_EQ(o.reports, unarmed.reports) << "unreported, the failure must leave the work as it was";
      EXPECT_EQ(o.outcome, unarmed.outcome) << "unreported, the failure must leave the work as it was";
    }
    if (FailureCount() != before) failing.push_back(k);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocationFailureTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });


// Making an instance may fail at any growth of its new state: it reports
// why and stays without Lua, and its handlers still answer; a later
// instance works.
TEST(InstanceCreation, EveryGrowthOfANewStateMayFail) {
  Host host;
  FailAllocationFn fail = FindFailAllocation(host);
  ASSERT_NE(fail, nullptr);
  fail(0);
  host.Destroy(host.Create());
  const Word growths = fail(0);
  ASSERT_GT(growths, 10);
  for (Word k = 1; k <= growths; ++k) {
    SCOPED_TRACE("growth " + std::to_string(k) + " of " + std::to_string(growths) + " failing");
    fail(k);
    Instance& made = host.Create();
    fail(0);
    EXPECT_LE(FindStackHeight(host)(made.record()), 0) << "no state, or an empty one";
    EXPECT_EQ(made.TextExpression(kErrorString), "Could not create lua state");
    made.Action(kOpenAllLibraries);
    made.Action(kRunSourceString, {Text("x = 1")});
    EXPECT_EQ(made.FloatExpression(kNumericVar, {Text("x")}), 0) << "no Lua, no value";
    host.Destroy(made);
    Trial next(host);
    ExpectWorksIn(next);
    if (HasFailure()) break;
  }
  for (const std::string& fault : host.faults()) ADD_FAILURE() << "host fault: " << fault;
}

// A script fills memory and catches its own failure, letting go of what it
// built; the garbage stays until a collection runs.
constexpr const char* kFillMemory = "t = {} pcall(function() while true do t = {t} end end) t = nil";
constexpr int kRunsOnAFullHeap = 30;

// The full heap, with each run after it failing at its first growth: the
// stack keeps its height across the failed runs, each is reported, and the
// memory comes back once collected.
TEST(FullHeap, FailedRunsLeaveTheStackAsItWasAndMemoryComesBack) {
  Host host;
  FailAllocationFn fail = FindFailAllocation(host);
  ASSERT_NE(fail, nullptr);
  Trial t(host);
  OpenAll(t);
  const double before = std::stod(t.Eval("collectgarbage('count')"));
  const Word height = t.Height();
  fail(200000);  // the fill's end: about a table a growth
  t.Run(kFillMemory);
  EXPECT_GE(fail(0), 200000);
  EXPECT_EQ(t.Height(), height);
  for (int i = 0; i < kRunsOnAFullHeap; ++i) {
    t.reports.clear();
    fail(1);
    t.Run("x = " + std::to_string(i));
    fail(0);
    ASSERT_EQ(t.reports.size(), 1u) << "run " << i;
    EXPECT_TRUE(MentionsMemory(t.reports[0])) << t.reports[0];
    ASSERT_EQ(t.Height(), height) << "run " << i;
  }
  t.reports.clear();
  t.Run("collectgarbage() collectgarbage()");
  EXPECT_LT(std::stod(t.Eval("collectgarbage('count')")), before + 64) << "kilobytes, against " << before;
  ExpectWorksIn(t);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// The same on a heap that is really full: a child process whose address
// space is capped a little above what it uses. (The sanitizers reserve
// address space of their own, which the cap would take away.)
std::size_t AddressSpaceInUse() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Exits 0 when every check held, else 1 with the first that did not. Once
// the cap is on, the host's side allocates nothing: its parameters are made
// before, and its lists have grown to their size in a first round.
[[noreturn]] void FillTheCappedHeapAndGoOn() {
  auto require = [](bool holds, const char* what, int run = -1) {
    if (holds) return;
    std::fprintf(stderr, "%s %d\n", what, run);
    std::_Exit(1);
  };
  Host host;
  Instance& zelk = host.Create();
  zelk.OnEvent(kOnError, [] {});
  zelk.Action(kOpenAllLibraries);
  const Param fill[] = {Text(kFillMemory)};
  const Param plain[] = {Text("x = 1")};
  const Param x[] = {Text("x")};
  const Param collect[] = {Text("collectgarbage() collectgarbage() kept = collectgarbage('count')")};
  std::vector<std::vector<Param>> runs;
  for (int i = 0; i < kRunsOnAFullHeap; ++i) runs.push_back({Text("x = " + std::to_string(i))});
  zelk.Action(kRunSourceString, {Text("error('the host's lists grow here')")});
  zelk.Action(kRunSourceString, Instance::Params(plain));
  auto height = FindStackHeight(host);
  const Word before = height(zelk.record());
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  const rlimit capped{AddressSpaceInUse() + (64u << 20), limit.rlim_max};
  require(setrlimit(RLIMIT_AS, &capped) == 0, "cannot cap the address space");
  zelk.Action(kRunSourceString, Instance::Params(fill));
  require(height(zelk.record()) == before, "the fill moved the stack");
  for (int i = 0; i < kRunsOnAFullHeap; ++i) {
    const int reported = zelk.raised(kOnError);
    zelk.Action(kRunSourceString, Instance::Params(runs[i]));
    require(height(zelk.record()) == before, "a run on the full heap moved the stack: run", i);
    require(zelk.raised(kOnError) > reported || zelk.FloatExpression(kNumericVar, Instance::Params(x)) == static_cast<float>(i),
            "a run on the full heap neither reported nor ran: run", i);
  }
  require(setrlimit(RLIMIT_AS, &limit) == 0, "cannot lift the cap");
  zelk.Action(kRunSourceString, Instance::Params(collect));
  const float kept = zelk.FloatExpression(kNumericVar, {Text("kept")});
  require(kept < 1024, "memory not back, kilobytes kept:", static_cast<int>(kept));
  require(host.faults().empty(), "host faults");
  std::_Exit(0);
}

TEST(FullHeapDeathTest, ACappedAddressSpaceEndsNeitherTheProcessNorTheInstance) {
  EXPECT_EXIT(FillTheCappedHeapAndGoOn(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace zelk::testing
