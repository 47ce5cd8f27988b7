// What an author or a host may hand over that it should not: an "On Error"
// event that fails again, null texts where texts are expected, and scripts
// that call the extension's internal functions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

// The depth to which reports nest before "On Error" is no longer raised.
constexpr int kReportDepth = 32;

class BadInputTest : public HostTest {};

// The logger that the "On Error" script calls does not exist, so each report
// raises "On Error" again. The nesting stops at a fixed depth, the last text
// is still stored, and the next error is heard as usual.
TEST_F(BadInputTest, AnOnErrorEventThatFailsAgainNestsOnlyToAFixedDepth) {
  bool failAgain = true;
  zelk.OnEvent(kOnError, [&] {
    if (failAgain) Run("log('failed')");
  });
  Run("x = = 1");
  EXPECT_EQ(zelk.raised(kOnError), kReportDepth);
  const std::string failed =
      "Error running string: [string \"log('failed')\"]:1: attempt to call global 'log' (a nil value)";
  EXPECT_EQ(LastError(), failed);
  ASSERT_EQ(errors.size(), static_cast<std::size_t>(kReportDepth));
  EXPECT_EQ(errors.back(), failed) << "the innermost event read the newest text";

  failAgain = false;
  Run("y = = 2");
  EXPECT_EQ(zelk.raised(kOnError), kReportDepth + 1);
  EXPECT_EQ(LastError(), "Error loading string: Syntax error");
  Run("z = 3");
  EXPECT_EQ(zelk.raised(kOnError), kReportDepth + 1) << "the instance works afterwards";
}


// The C function that runs the extension's protected work can be reached by
// a script, through the registry (its slot, 2) or up the call stack, below a
// call nested in another's "On Function". Called with anything at all, it
// raises an error instead of running what it was handed.
TEST_F(BadInputTest, AScriptThatCallsTheProtectedRunnerGetsAnError) {
  OpenAll();
  Run("function tryAll(f, seen)\n"
      "  for _, arg in ipairs({'none', io.stdout, 1, f}) do\n"
      "    local ok, e = pcall(f, arg ~= 'none' and arg or nil)\n"
      "    seen[#seen + 1] = tostring(ok) .. ':' .. tostring(e):match('not callable from Lua')\n"
      "  end\n"
      "end\n"
      "function fromStack()\n"
      "  local seen = {}\n"
      "  tryAll(debug.getinfo(2, 'f').func, seen)\n"
      "  stack = table.concat(seen, ' ')\n"
      "end\n"
      "local seen = {}\n"
      "for k, v in pairs(debug.getregistry()) do\n"
      "  if (k == 2 or type(k) == 'userdata') and type(v) == 'function' then tryAll(v, seen) end\n"
      "end\n"
      "registry = table.concat(seen, ' ')\n"
      "function outer() nest() end");
  zelk.Action(kRegisterFunction, {Text("nest"), Int(0)});
  zelk.OnEvent(kOnFunction, {Text("nest")}, [this] { Call("fromStack"); });
  Call("outer");
  const std::string refused = "false:not callable from Lua";
  const std::string fourTimes = refused + " " + refused + " " + refused + " " + refused;
  EXPECT_EQ(zelk.TextExpression(kStringVar, {Text("registry")}), fourTimes);
  EXPECT_EQ(zelk.TextExpression(kStringVar, {Text("stack")}), fourTimes);
  EXPECT_TRUE(errors.empty()) << errors.front();

  Run("x = 1 + 1");
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("x")}), 2.0f) << "the instance works afterwards";
}


// A script that replaces the runner in its registry slot gets its runs made
// again under a key of the extension's own: the slot keeps what the script
// put there, since luaL_ref may hand out such a slot once a script cleared
// it, and the values it holds are someone's.
TEST_F(BadInputTest, ARunnerMadeAgainLeavesItsSlotAlone) {
  OpenAll();
  Run("function two() x = 1 + 1 end debug.getregistry()[2] = 'mine'");
  Run("y = 1");
  Call("two");
  Run("kept = debug.getregistry()[2]");
  EXPECT_EQ(zelk.TextExpression(kStringVar, {Text("kept")}), "mine");
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("x")}), 2.0f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A null text from the host reads as the empty text in every handler that
// takes one: each case runs once with null and once with the empty text,
// each on a fresh host, and must see the same reports and the same result.
struct NullTextCase {
  const char* what;
  std::string (*probe)(Instance& zelk, const Param& text);
};

const NullTextCase kNullTextCases[] = {
    {"Run Source File", [](Instance& z, const Param& t) { z.Action(kRunSourceFile, {t}); return std::string(); }},
    {"Run Source String", [](Instance& z, const Param& t) { z.Action(kRunSourceString, {t}); return std::string(); }},
    {"Push String Parameter",
     [](Instance& z, const Param& t) {
       z.Action(kPushStringParameter, {t});
       z.Action(kCallFunction, {Text("describe")});
       return z.TextExpression(kStringReturn, {Int(1)});
     }},
    {"Call Function", [](Instance& z, const Param& t) {
       z.Action(kCallFunction, {t});
       return std::to_string(z.IntegerExpression(kReturnCount));
     }},
    {"Push String Return Value", [](Instance& z, const Param& t) { z.Action(kPushStringReturn, {t}); return std::string(); }},
    {"Register MMF Function", [](Instance& z, const Param& t) { z.Action(kRegisterFunction, {t, Int(0)}); return std::string(); }},
    {"Set Numeric Variable name",
     [](Instance& z, const Param& t) { z.Action(kSetNumericVariable, {t, Float(2)}); return std::string(); }},
    {"Set String Variable name",
     [](Instance& z, const Param& t) { z.Action(kSetStringVariable, {t, Text("v")}); return std::string(); }},
    {"Set String Variable value",
     [](Instance& z, const Param& t) {
       z.Action(kSetStringVariable, {Text("v"), t});
       return z.TextExpression(kStringVar, {Text("v")});
     }},
    {"Set Boolean Variable name",
     [](Instance& z, const Param& t) { z.Action(kSetBooleanVariable, {t, Int(1)}); return std::string(); }},
    {"Set Local Storage String",
     [](Instance& z, const Param& t) {
       z.Action(kSetLocalString, {Int(4), t});
       return z.TextExpression(kLocalStr, {Int(4)});
     }},
    {"On Function", [](Instance& z, const Param& t) { return std::to_string(z.Condition(kOnFunction, {t})); }},
    {"NumericVar(", [](Instance& z, const Param& t) { return std::to_string(z.FloatExpression(kNumericVar, {t})); }},
    {"StringVar$(", [](Instance& z, const Param& t) { return z.TextExpression(kStringVar, {t}); }},
    {"BooleanVar(", [](Instance& z, const Param& t) { return std::to_string(z.IntegerExpression(kBooleanVar, {t})); }},
};

// The host's own note of an expression text parameter that it could only give as null.
constexpr std::string_view kNullExpressionText = "parameter fetched with type 1 that does not fit it";

struct Observed {
  std::vector<std::string> errors;
  std::string result;
};

Observed Observe(const NullTextCase& c, const Param& text) {
  Host host;
  Instance& zelk = host.Create();
  Observed seen;
  zelk.OnEvent(kOnError, [&] { seen.errors.push_back(zelk.TextExpression(kErrorString)); });
  zelk.Action(kOpenAllLibraries);
  zelk.Action(kRunSourceString, {Text(kDescribe)});
  seen.result = c.probe(zelk, text);
  for (const std::string& fault : host.faults())
    if (fault != kNullExpressionText) ADD_FAILURE() << c.what << ": host fault: " << fault;
  return seen;
}

TEST(NullTextTest, EveryTextParameterReadsNullAsTheEmptyText) {
  for (const NullTextCase& c : kNullTextCases) {
    Observed null = Observe(c, Object(nullptr));
    Observed empty = Observe(c, Text(""));
    EXPECT_EQ(null.errors, empty.errors) << c.what;
    EXPECT_EQ(null.result, empty.result) << c.what;
  }
}

}  // namespace
}  // namespace zelk::testing
