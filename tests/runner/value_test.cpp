// Str$ and Val, the host's conversions between numbers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/raw_x87.h"
#include "tools/value.h"

namespace zelk::run {
namespace {

struct NumberCase {
  Value number;
  const char* text;
};

TEST(NumberText, WritesTheShortestFormThatReadsBackAsTheSameFloat) {
  const NumberCase cases[] = {
      {Value::Integer(3), "3"},
      {Value::Integer(-2147483647 - 1), "-2147483648"},
      {Value::Float(3.0), "3"},
      {Value::Float(0.1), "0.1"},
      {Value::Float(static_cast<float>(0.1)), "0.1"},  // the float nearest 0.1, 0.100000001...
      {Value::Float(1.0 / 3.0), "0.33333334"},
      {Value::Float(-2.5), "-2.5"},
      {Value::Float(100.0), "100"},
      {Value::Float(16777217.0), "16777216"},  // beyond a float's 24 bits
      {Value::Float(1e-7), "1e-07"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(NumberText(c.number), c.text) << c.number.number;
}

TEST(NumberText, EveryTextReadsBackToTheSameFloat) {
  // Each value is rounded to a float before the comparison, since NumberText keeps only a float's
  // precision: 123456.789 has no exact float, so its text has to lead back to the nearest one and
  // not to the double.
  for (double v : {0.1, 0.7, 1.0 / 3.0, 2.0 / 3.0, 123456.789, 1e30, -4.2e-20}) {
    const float single = static_cast<float>(v);
    EXPECT_EQ(std::strtof(NumberText(Value::Float(v)).c_str(), nullptr), single) << v;
  }
}

// The expected number is a double because that holds every 32-bit integer and every float without
// rounding, so one table serves both kinds.
struct TextCase {
  const char* text;
  Value::Kind kind;
  double number;
};

TEST(TextNumber, ReadsTheNumberATextStartsWith) {
  // A text with no leading number reads as the integer 0. A point or an exponent makes a float
  // even of a whole value, so 1e3 is a float, and so does a magnitude past 2147483647.
  const TextCase cases[] = {
      {"42", Value::kInteger, 42},  {"  -7", Value::kInteger, -7}, {"+8", Value::kInteger, 8},
      {"2.5", Value::kFloat, 2.5},  {".5", Value::kFloat, 0.5},    {"1e3", Value::kFloat, 1000},
      {"12abc", Value::kInteger, 12}, {"abc", Value::kInteger, 0}, {"", Value::kInteger, 0},
      {"-", Value::kInteger, 0},    {"3000000000", Value::kFloat, 3e9},  // beyond 32 bits
  };
  for (const TextCase& c : cases) {
    const Value v = TextNumber(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.AsDouble(), c.number) << c.text;
  }
}

// At the host's default precision of 24 bits a double cannot carry every
// 32-bit integer; integers are read exactly whatever the precision.
TEST(TextNumber, ReadsIntegersExactlyAtTheHostsPrecision) {
  const TextCase cases[] = {
      {"16777217", Value::kInteger, 16777217}, {"2147483647", Value::kInteger, 2147483647},
      {"-2147483648", Value::kInteger, -2147483648.0}, {"123456789", Value::kInteger, 123456789},
  };
  const std::uint16_t saved = zelk::testing::RawX87();
  zelk::testing::SetRawX87(static_cast<std::uint16_t>(saved & ~0x0300));  // precision field 00: 24 bits
  // The results are gathered first and checked only after the saved control word is back, because
  // the checks handle doubles themselves. A text such as 16777217, 2^24 + 1, needs 25 bits and
  // would come out as 16777216 if it passed through a 24-bit result.
  std::vector<Value> read;
  for (const TextCase& c : cases) read.push_back(TextNumber(c.text));
  zelk::testing::SetRawX87(saved);
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].kind, cases[i].kind) << cases[i].text;
    EXPECT_EQ(read[i].integer, static_cast<std::int32_t>(cases[i].number)) << cases[i].text;
  }
}

TEST(Describe, QuotesTextsWithTheirEscapes) {
  // Quotes and backslashes gain a backslash and the whole text gains outer quotes; a number stays
  // bare.
  EXPECT_EQ(Describe(Value::Text("say \"hi\" \\ bye")), "\"say \\\"hi\\\" \\\\ bye\"");
  EXPECT_EQ(Describe(Value::Float(0.5)), "0.5");
}

}  // namespace
}  // namespace zelk::run
