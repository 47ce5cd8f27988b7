// Lua variables set and read by events, and the local stores shared by
// events and Lua, all through the extension's handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lua_probe.h"

namespace zelk::testing {
namespace {

// Sets and reads Lua values through the extension's actions and expressions, and looks at the same
// values from inside Lua with Eval and Run. The first group covers variables named by plain or
// dotted paths, including conversions, missing values and metamethods that raise. The second
// covers the two local stores, which are keyed by number. Failed reads are checked twice over: for
// the default they return and for the report they leave in errors.
class VariablesTest : public LuaProbeTest {
 protected:
  void SetNumber(const std::string& name, float value) { zelk.Action(kSetNumericVariable, {Text(name), Float(value)}); }
  void SetString(const std::string& name, const std::string& value) {
    zelk.Action(kSetStringVariable, {Text(name), Text(value)});
  }
  void SetBoolean(const std::string& name, Word value) { zelk.Action(kSetBooleanVariable, {Text(name), Int(value)}); }
  float Number(const std::string& name) { return zelk.FloatExpression(kNumericVar, {Text(name)}); }
  std::string String(const std::string& name) { return zelk.TextExpression(kStringVar, {Text(name)}); }
  Word Boolean(const std::string& name) { return zelk.IntegerExpression(kBooleanVar, {Text(name)}); }
};

TEST_F(VariablesTest, EachTypeByPlainAndDottedName) {
  for (std::string name : {"v", "cfg.player.speed"}) {
    SCOPED_TRACE(name);
    // 2.75 is exact in binary, so it passes from float to Lua's number and back unchanged and can
    // be compared with equality.
    SetNumber(name, 2.75f);
    EXPECT_EQ(Number(name), 2.75f);
    EXPECT_EQ(Eval(name), "2.75");
    SetString(name, "hello");  // replaces the number
    EXPECT_EQ(String(name), "hello");
    EXPECT_EQ(Eval("type(" + name + ")"), "string");
    // A nonzero value such as -1 is stored as Lua's true, which reads back as 1 and not as the
    // number given.
    SetBoolean(name, -1);
    EXPECT_EQ(Boolean(name), 1);
    EXPECT_EQ(Eval(name), "true");
    SetBoolean(name, 0);
    EXPECT_EQ(Boolean(name), 0);
    EXPECT_EQ(Eval(name), "false");
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(VariablesTest, MissingTablesAreCreatedBySetsAndGets) {
  SetNumber("a.b.c", 4);
  EXPECT_EQ(Eval("type(a) .. type(a.b) .. ' ' .. a.b.c"), "tabletable 4");

  // A read also creates the tables on its path: p and p.q exist afterwards, while the last key, r,
  // stays nil and is reported.
  EXPECT_EQ(Number("p.q.r"), 0.0f);
  EXPECT_EQ(errors, (std::vector<std::string>{"p.q.r not a number"}));
  EXPECT_EQ(Eval("type(p) .. type(p.q) .. type(p.q.r)"), "tabletablenil");
}

TEST_F(VariablesTest, ConversionsAndReportsOfReads) {
  // One global for each conversion below. The string in cut holds a zero byte in its middle, and a
  // text read ends there, giving "ab".
  Run("numeric = '12.5'; twelve = 12; t = {}; flag = true; zero = 0; empty = ''; cut = 'ab\\0cd'");
  EXPECT_EQ(Number("numeric"), 12.5f);
  EXPECT_EQ(String("twelve"), "12");
  EXPECT_EQ(Eval("type(twelve)"), "number") << "a read converts only its own copy";
  EXPECT_EQ(String("cut"), "ab");
  // Truth follows Lua's rule, where only nil and false are false, so the number 0 and the empty
  // string both read as 1.
  for (const char* name : {"zero", "empty", "flag", "t"}) EXPECT_EQ(Boolean(name), 1) << name;
  // A missing boolean is simply 0 with no report, unlike a missing number or string.
  EXPECT_EQ(Boolean("never.set"), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();

  struct Case {
    std::string read;  // "n" or "s"
    std::string name;
    std::string report;
  };
  // Reports carry the full dotted name as the event gave it. A boolean converts to neither a
  // number nor a string.
  const Case cases[] = {
      {"n", "t", "t not a number"},           {"n", "nothing", "nothing not a number"},
      {"n", "flag", "flag not a number"},     {"n", "x.y.z", "x.y.z not a number"},
      {"s", "t", "t not a string"},           {"s", "nothing", "nothing not a string"},
      {"s", "cfg.flag", "cfg.flag not a string"},
  };
  for (const Case& c : cases) {
    errors.clear();
    if (c.read == "n") {
      EXPECT_EQ(Number(c.name), 0.0f) << c.name;
    } else {
      EXPECT_EQ(String(c.name), "") << c.name;
    }
    EXPECT_EQ(errors, (std::vector<std::string>{c.report}));
  }
}

TEST_F(VariablesTest, EmptyNamesAndBadPaths) {
  Run("n = 5");
  SetNumber("", 1);
  // The trailing dot makes the last key empty, but the path before it is still walked, so trail
  // becomes a table.
  SetNumber("trail.", 1);
  EXPECT_EQ(Number(""), 0.0f);
  EXPECT_EQ(String("trail."), "");
  EXPECT_TRUE(errors.empty()) << "an empty key is no failure";
  EXPECT_EQ(Eval("type(trail)"), "table");

  // n holds a number, so no path can lead through it. The set and both reads each report the same
  // text, three in all, and n keeps its 5 instead of being replaced by a table.
  SetNumber("n.x", 1);
  EXPECT_EQ(Number("n.x"), 0.0f);
  EXPECT_EQ(Boolean("n.x"), 0);
  EXPECT_EQ(errors, std::vector<std::string>(3, "Attempt to index field 'n' (a number value)"));
  EXPECT_EQ(Eval("n"), "5");
}

// A metamethod that raises makes a failed access: reported with the name and
// Lua's message, the default result, and nothing left behind.
TEST_F(VariablesTest, MetamethodThatRaises) {
  // Level 0 keeps positions out of the messages. With locked and odd the failing step is the last
  // key; with guarded it is already the lookup of a on the way to b, which is reported as "Error
  // resolving" instead.
  Run(R"(
    locked = setmetatable({}, {__index = function() error('no reads', 0) end,
                               __newindex = function() error('no writes', 0) end})
    odd = setmetatable({}, {__index = function() error({}) end})
    guarded = setmetatable({}, {__index = function() error('no path', 0) end}))");
  SetNumber("locked.x", 1);
  SetString("locked.y", "a");
  EXPECT_EQ(Number("locked.x"), 0.0f);
  EXPECT_EQ(String("locked.y"), "");
  EXPECT_EQ(Boolean("locked.z"), 0);
  EXPECT_EQ(String("odd.w"), "");
  SetNumber("guarded.a.b", 1);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error setting variable 'locked.x': no writes",
                        "Error setting variable 'locked.y': no writes",
                        "Error reading variable 'locked.x': no reads",
                        "Error reading variable 'locked.y': no reads",
                        "Error reading variable 'locked.z': no reads",
                        "Error reading variable 'odd.w': (error object is a table value)",
                        "Error resolving 'guarded.a.b': no path",
                    }));
  errors.clear();
  // Repeats one failing set many times, so that anything a failed access left behind on the Lua
  // stack would pile up before the final set and read.
  for (int i = 0; i < 1000; ++i) SetNumber("locked.x", 1);
  EXPECT_EQ(errors.size(), 1000u);
  SetNumber("after", 3);
  EXPECT_EQ(Number("after"), 3.0f) << "the state survives failed accesses";
}

// The error events run while the variable operation is still in progress.
TEST_F(VariablesTest, ReportsRunEventsThatUseVariablesAgain) {
  // The handler reads and writes a variable while the failed read that raised the event is still
  // running.
  zelk.OnEvent(kOnError, [this] { SetNumber("seen", Number("seen") + 1); });
  // Has to come before the failing reads. Without a number in seen, the handler's own read would
  // fail and raise the event again. From 0, the two failures count up to 2.
  SetNumber("seen", 0);
  String("missing");
  String("missing");
  EXPECT_EQ(Number("seen"), 2.0f);
}

// The number store and the text store, reached by events through these helpers and by Lua through
// mmf.LocalStore. Ids are passed as Word, so events can give negative ones.
class LocalStoresTest : public LuaProbeTest {
 protected:
  void SetValue(Word id, float value) { zelk.Action(kSetLocalValue, {Int(id), Float(value)}); }
  void SetText(Word id, const std::string& text) { zelk.Action(kSetLocalString, {Int(id), Text(text)}); }
  float Value(Word id) { return zelk.FloatExpression(kLocalVal, {Int(id)}); }
  std::string StoredText(Word id) { return zelk.TextExpression(kLocalStr, {Int(id)}); }
};

TEST_F(LocalStoresTest, BothDirectionsBetweenEventsAndLua) {
  SetValue(5, 3);
  SetText(5, "five");
  EXPECT_EQ(Eval("mmf.LocalStore.GetValue(5), mmf.LocalStore.GetString(5)"), "3 five");
  Run("mmf.LocalStore.SetValue(6, 2.5); mmf.LocalStore.SetString(6, 'six')");
  EXPECT_EQ(Value(6), 2.5f);
  EXPECT_EQ(StoredText(6), "six");
  SetValue(6, -4);  // overwrites
  EXPECT_EQ(Eval("mmf.LocalStore.GetValue(6)"), "-4");

  // An id that was never set reads as 0 or as empty text, without a report. Lua likewise gets a
  // string, not nil.
  EXPECT_EQ(Value(99), 0.0f);
  EXPECT_EQ(StoredText(99), "");
  EXPECT_EQ(Eval("mmf.LocalStore.GetValue(98), type(mmf.LocalStore.GetString(98))"), "0 string");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LocalStoresTest, MinusOneAnd4294967295AreOneKey) {
  // Ids are matched as 32-bit values: -1 and 4294967295 (2^32 - 1) name one slot, as do -2 and
  // 4294967294. The checks go both ways, from events to Lua and back.
  SetValue(-1, 7);
  EXPECT_EQ(Eval("mmf.LocalStore.GetValue(4294967295), mmf.LocalStore.GetValue(-1)"), "7 7");
  Run("mmf.LocalStore.SetString(4294967295, 'top')");
  EXPECT_EQ(StoredText(-1), "top");
  Run("mmf.LocalStore.SetValue(-2, 8)");
  EXPECT_EQ(Value(-2), 8.0f);
  EXPECT_EQ(Eval("mmf.LocalStore.GetValue(4294967294)"), "8");
}

TEST_F(LocalStoresTest, TheTwoStoresAreIndependent) {
  // The same id can be used in both stores, so setting the number under 7 must not make a text
  // appear there, nor the text under 8 a number.
  SetValue(7, 1);
  EXPECT_EQ(StoredText(7), "");
  SetText(8, "eight");
  EXPECT_EQ(Value(8), 0.0f);
  EXPECT_EQ(StoredText(8), "eight");
  EXPECT_EQ(Value(7), 1.0f);
}

TEST_F(LocalStoresTest, ArgumentCountsAreExact) {
  // Each function is called with one argument too few and one too many; extra arguments are
  // refused, not ignored as Lua functions usually do.
  const char* calls[] = {
      "GetValue()",    "GetValue(1, 2)",       "GetString()",           "GetString(1, 2)",
      "SetValue(1)",   "SetValue(1, 2, 3)",    "SetString(1)",          "SetString(1, 'a', 'b')",
  };
  for (const char* call : calls)
    EXPECT_EQ(Eval(std::string("mmf.LocalStore.") + call), "error: Invalid parameter count") << call;
  EXPECT_EQ(Value(1), 0.0f) << "a refused call stores nothing";
  EXPECT_EQ(StoredText(1), "");
}

TEST_F(LocalStoresTest, ArgumentConversions) {
  struct Case {
    const char* set;
    const char* text;
  };
  // Numbers become their digits, and a text is cut at its first zero byte. Values with no text
  // form, such as nil, true or a table, store an empty text. The id converts as well: '1'
  // addresses slot 1.
  const Case cases[] = {
      {"SetString(1, 10)", "10"},      {"SetString(1, 'ab\\0cd')", "ab"}, {"SetString(1, nil)", ""},
      {"SetString(1, true)", ""},      {"SetString(1, {})", ""},         {"SetString('1', 'by text')", "by text"}
  };
  for (const Case& c : cases) {
    // Puts a known text in the slot first, so that an empty result proves the call overwrote it
    // and was not just ignored.
    SetText(1, "old");
    Run(std::string("mmf.LocalStore.") + c.set);
    EXPECT_EQ(StoredText(1), c.text) << c.set;
  }
  // Text with no number form counts as 0, both as a value and as an id, so the 5 given for 'x'
  // lands in slot 0. The text '7' converts to 7.
  Run("mmf.LocalStore.SetValue(2, 'abc'); mmf.LocalStore.SetValue('x', 5); mmf.LocalStore.SetValue(3, '7')");
  EXPECT_EQ(Value(2), 0.0f);
  EXPECT_EQ(Value(0), 5.0f) << "an ID with no number form is 0";
  EXPECT_EQ(Value(3), 7.0f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace zelk::testing
