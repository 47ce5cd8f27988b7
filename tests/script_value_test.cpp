/*
 * Checks a script value, which holds nothing, a number, a text or a boolean, through its
 * conversions, its way onto and off a Lua stack, and its storage in a list. Numbers read from text
 * are compared bit for bit, and numbers written as text are held against fixed tables and against
 * the C library's %g with a three-digit exponent. The Lua tests each open a bare state of their
 * own and rely on exact slot counts. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "context/script_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

namespace zelk {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares bits rather than values, so 0.0 and -0.0 count as different where == would call them
// equal.
bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

ScriptValue Text(const char* s) { return ScriptValue::FromText(s); }

TEST(ScriptValueText, ReadsLeadingNumberLikeACStream) {
  const std::string longInteger = "1" + std::string(400, '0');
  const std::string longFraction = "0." + std::string(400, '0') + "1";
  // The 1 stands in decimal place 701, so the exponent brings the value only up to 1e-401, still
  // far below the smallest double, about 4.9e-324. Digits and exponent have to be weighed together
  // to get 0.
  const std::string tinyDespiteExponent = "0." + std::string(700, '0') + "1e300";
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {"42", 42},          {" 42abc", 42},       {"1e3", 1000},
      {"", 0},             {"abc", 0},           {"0x10", 0},
      {"inf", 0},          {"nan", 0},           {"-inf", 0},
      {"1e", 1},           {"1e+", 1},           {"2E-x", 2},
      {"-2.5e-1x", -0.25}, {"+7", 7},            {".5", 0.5},
      {"5.", 5},           {".", 0},             {"-", 0},
      {"+-1", 0},          {"- 1", 0},           {"1,5", 1},
      {"1.2.3", 1.2},      {"\t\n\v\f\r 3", 3},  {"0.1", 0.1},
      {"1e999", kInf},     {"-1e999", -kInf},    {"1e-999", 0},
      {longInteger, kInf}, {longFraction, 0},    {"0e99999", 0},
      {tinyDespiteExponent, 0},
      {"1e0000000000000000000003", 1000},
      {"0.0001e+000000000000000000000000000000000000000000400", kInf},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SameDouble(Text(c.text.c_str()).ToNumber(), c.expected))
        << "text \"" << c.text << "\" gave " << Text(c.text.c_str()).ToNumber();
  }
  EXPECT_TRUE(std::signbit(Text("-0").ToNumber()));
  EXPECT_TRUE(std::signbit(Text("-1e-999").ToNumber()));
}

// Every double's shortest exact text must read back to the same bits.
TEST(ScriptValueText, ReadsRandomDoublesExactly) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    ASSERT_TRUE(SameDouble(Text(text).ToNumber(), d)) << text;
  }
}

TEST(ScriptValueText, WritesNumbersLikeG) {
  // The notation is chosen after rounding to six digits: 999999.5 rounds up to 1000000, which has
  // seven digits before the point, and so is written 1e+006.
  const struct {
    double number;
    const char* expected;
  } cases[] = {
      {3, "3"},
      {2.5, "2.5"},
      {1.0 / 3, "0.333333"},
      {-2.0 / 3, "-0.666667"},
      {1234567, "1.23457e+006"},
      {0.00001, "1e-005"},
      {1000000, "1e+006"},
      {100000, "100000"},
      {123456, "123456"},
      {999999.5, "1e+006"},
      {0.0001, "0.0001"},
      {0.000123456789, "0.000123457"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e100, "1e+100"},
      {-1.5e-300, "-1.5e-300"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
      {-kNaN, "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptValue::FromNumber(c.number).ToText(), c.expected)
        << "number " << c.number;
  }
}

// printf's "%g" with its exponent widened to three digits.
std::string PrintfG(double d) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", d);
  std::string s = buffer;
  std::size_t e = s.find('e');
  // Counts the digits after the exponent's sign: 1e+06 has the e at 1 and length 5, so 5 - 3 = 2
  // digits, and a 0 goes in at position 3, giving 1e+006. An exponent of three digits, as in
  // 1e+100, is left alone.
  if (e != std::string::npos && s.size() - (e + 2) < 3) s.insert(e + 2, "0");
  return s;
}

void ExpectSameAsPrintf(double d) {
  ASSERT_EQ(ScriptValue::FromNumber(d).ToText(), PrintfG(d)) << d;
}

TEST(ScriptValueText, AgreesWithPrintf) {
  std::mt19937_64 random(777);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // printf may write a NaN with a sign, while ToText writes plain nan, so NaNs stay out of the
    // comparison.
    if (!std::isnan(d)) ExpectSameAsPrintf(d);
  }
  // Ties and carries at the sixth digit, and the notation boundaries.
  for (int k = -12; k <= 12; ++k) {
    for (int n = 0; n < 3000; ++n) {
      double scale = std::pow(10.0, k);
      // At k = 0 and n = 999 the value is 999999.5, where the carry runs through all six digits
      // into a new power of ten.
      ExpectSameAsPrintf((999000 + n + 0.5) * scale);
      ExpectSameAsPrintf((100000 + n + 0.5) * scale);
      ExpectSameAsPrintf((n * 37 + 0.5) * scale);
      ExpectSameAsPrintf(std::nextafter(scale, 0.0) * (1 + n * 1e-7));
    }
  }
}

TEST(ScriptValueText, IgnoresTheGlobalLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
  std::ostringstream probe;
  probe << 2.5;
  const std::string localised = probe.str();
  // Both conversions run while the comma locale is global, and the checks wait until the saved one
  // is back, so a failing ASSERT cannot leave the comma to later tests. The probe proves that the
  // comma really was in force.
  const std::string written = ScriptValue::FromNumber(2.5).ToText();
  const double read = Text("2.5").ToNumber();
  std::locale::global(saved);
  ASSERT_EQ(localised, "2,5");
  EXPECT_EQ(written, "2.5");
  EXPECT_EQ(read, 2.5);
}

TEST(ScriptValueConvert, EveryKindToNumberTextAndBoolean) {
  const char withZero[] = "ab\0cd";
  // Numbers turn into a boolean by their part before the point, so 0.5 and -0.9 are false. The
  // large ones guard against a cut to 32 bits: 4294967296 is 2^32, whose low 32 bits are zero, yet
  // it must be true. Texts do not go by the number they read as, so "0" and "false" are both true.
  const struct {
    ScriptValue value;
    std::int32_t type;
    double number;
    const char* text;
    bool boolean;
  } cases[] = {
      {ScriptValue(), 0, 0, "0", false},
      {ScriptValue::FromBoolean(true), 3, 1, "1", true},
      {ScriptValue::FromBoolean(false), 3, 0, "0", false},
      {ScriptValue::FromNumber(-1), 1, -1, "-1", true},
      {ScriptValue::FromNumber(0.5), 1, 0.5, "0.5", false},
      {ScriptValue::FromNumber(-0.9), 1, -0.9, "-0.9", false},
      {ScriptValue::FromNumber(-0.0), 1, -0.0, "-0", false},
      {ScriptValue::FromNumber(1), 1, 1, "1", true},
      {ScriptValue::FromNumber(2147483648.0), 1, 2147483648.0, "2.14748e+009", true},
      {ScriptValue::FromNumber(-2147483649.0), 1, -2147483649.0, "-2.14748e+009", true},
      {ScriptValue::FromNumber(4294967296.0), 1, 4294967296.0, "4.29497e+009", true},
      {ScriptValue::FromNumber(kInf), 1, kInf, "inf", true},
      {Text("0"), 2, 0, "0", true},
      {Text("false"), 2, 0, "false", true},
      {Text(""), 2, 0, "", false},
      {Text(" 3.5 apples"), 2, 3.5, " 3.5 apples", true},
      {Text(withZero), 2, 0, "ab", true},
      {Text(nullptr), 2, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.type, c.type);
    EXPECT_TRUE(SameDouble(c.value.ToNumber(), c.number));
    EXPECT_EQ(c.value.ToText(), c.text);
    EXPECT_EQ(c.value.ToBoolean(), c.boolean);
  }
  EXPECT_TRUE(ScriptValue::FromNumber(kNaN).ToBoolean());
  EXPECT_EQ(Text(withZero).text.size(), 2u);
}

class LuaStack : public ::testing::Test {
 protected:
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override { lua_close(L); }
  lua_State* L = nullptr;
};

int DoNothing(lua_State*) { return 0; }

TEST_F(LuaStack, FromLuaTakesEveryLuaType) {
  lua_pushnil(L);
  lua_pushboolean(L, 1);
  lua_pushboolean(L, 0);
  lua_pushnumber(L, 3);
  lua_pushstring(L, "3");
  lua_pushlstring(L, "ab\0cd", 5);
  lua_pushstring(L, "");
  lua_newtable(L);
  lua_pushcfunction(L, DoNothing);
  lua_newuserdata(L, 4);
  lua_pushlightuserdata(L, &L);
  lua_newthread(L);
  const int top = lua_gettop(L);
  // Indices follow the order of the pushes above. With 12 values pushed, top + 1 is an empty
  // position and -9 means 12 - 9 + 1 = 4, the number 3. A refused value comes back as boolean
  // false, so the type alone cannot tell it from a real false; accepted can.
  const struct {
    int index;
    bool accepted;
    std::int32_t type;
    double number;
    const char* text;
  } cases[] = {
      {1, false, 3, 0, ""},  {2, true, 3, 1, ""},    {3, true, 3, 0, ""},
      {4, true, 1, 3, ""},   {5, true, 2, 0, "3"},   {6, true, 2, 0, "ab"},
      {7, true, 2, 0, ""},   {8, false, 3, 0, ""},   {9, false, 3, 0, ""},
      {10, false, 3, 0, ""}, {11, false, 3, 0, ""},  {12, false, 3, 0, ""},
      {top + 1, false, 3, 0, ""}, {-9, true, 1, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Starts as the opposite of the expected answer, so a FromLua that does not write it fails.
    bool accepted = !c.accepted;
    ScriptValue v = ScriptValue::FromLua(L, c.index, &accepted);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.number, c.number);
    EXPECT_EQ(v.text, c.text);
  }
  // Reading must neither move the stack nor turn the number into a string.
  EXPECT_EQ(lua_gettop(L), top);
  // lua_tolstring changes a number in its slot into a string, hence the check that slot 4 is still
  // a number.
  EXPECT_EQ(lua_type(L, 4), LUA_TNUMBER);
  // The text 3 is stored with number 0 and is parsed when ToNumber is called. A null accepted
  // pointer is allowed.
  EXPECT_EQ(ScriptValue::FromLua(L, 5, nullptr).ToNumber(), 3);
}

TEST_F(LuaStack, PushOntoPushesOneValueOfItsType) {
  // A boolean pushes true for a number field other than zero, even 0.5, which a value of number
  // type would convert to false.
  ScriptValue oddBoolean = ScriptValue::FromBoolean(false);
  oddBoolean.number = 0.5;
  ScriptValue zeroInText = Text("ab");
  zeroInText.text.append(1, '\0').append("cd");
  const struct {
    ScriptValue value;
    int luaType;
    const char* asString;
    int asBoolean;
  } cases[] = {
      {ScriptValue::FromNumber(2.5), LUA_TNUMBER, "2.5", 1},
      {Text("3"), LUA_TSTRING, "3", 1},
      {zeroInText, LUA_TSTRING, "ab", 1},
      {ScriptValue::FromBoolean(true), LUA_TBOOLEAN, nullptr, 1},
      {ScriptValue::FromBoolean(false), LUA_TBOOLEAN, nullptr, 0},
      {oddBoolean, LUA_TBOOLEAN, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.luaType);
    c.value.PushOnto(L);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_type(L, 1), c.luaType);
    EXPECT_EQ(lua_toboolean(L, 1), c.asBoolean);
    if (c.asString != nullptr) {
      size_t length = 0;
      const char* s = lua_tolstring(L, 1, &length);
      EXPECT_EQ(std::string(s, length), c.asString);
    }
    lua_settop(L, 0);
  }
  // A value of type none pushes nothing at all, not even a nil, so the slot count after a push
  // depends on the type.
  ScriptValue().PushOnto(L);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStack, ValuesSurviveARoundTrip) {
  const ScriptValue values[] = {ScriptValue::FromNumber(-1e-300), Text("x y"),
                                ScriptValue::FromBoolean(true),
                                ScriptValue::FromBoolean(false)};
  for (const ScriptValue& v : values) {
    v.PushOnto(L);
    bool accepted = false;
    ScriptValue back = ScriptValue::FromLua(L, -1, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(back.type, v.type);
    EXPECT_EQ(back.number, v.number);
    EXPECT_EQ(back.text, v.text);
    lua_settop(L, 0);
  }
}

TEST(ValueList, AppendsCopiesInOrderAndClears) {
  ValueList list;
  ScriptValue v = Text("first");
  list.Append(v);
  // Changing the source after Append shows that the list holds a copy.
  v.text = "changed";
  list.Append(ScriptValue::FromNumber(2));
  list.Append(ScriptValue());
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.At(0).text, "first");
  EXPECT_EQ(list.At(1).number, 2);
  EXPECT_EQ(list.At(2).type, ScriptValue::kNone);
  std::string joined;
  for (const ScriptValue& item : list) joined += item.ToText() + ",";
  EXPECT_EQ(joined, "first,2,0,");
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  list.Append(ScriptValue::FromBoolean(true));
  EXPECT_EQ(list.At(0).type, ScriptValue::kBoolean);
}

}  // namespace
}  // namespace zelk
