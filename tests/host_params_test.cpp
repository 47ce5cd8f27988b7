// Parameters as the host hands them over and results as it reads them back.
#include <gtest/gtest.h>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

class ParamsTest : public HostTest {
 protected:
  ParamsTest() {
    OpenAll();
    Run("function same(x) return x end");
  }
};

// A numeric parameter is the float the author typed, not its integer part.
TEST_F(ParamsTest, NumericParametersKeepTheirFraction) {
  for (float typed : {2.75f, -2.75f, 0.5f}) {
    zelk.Action(kPushNumericParameter, {Float(typed)});
    zelk.Action(kCallFunction, {Text("same")});
    EXPECT_EQ(zelk.FloatExpression(kNumericReturn, {Int(1)}), typed) << "Push Numeric Paramter";

    zelk.Action(kSetNumericVariable, {Text("v"), Float(typed)});
    EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("v")}), typed) << "Set Numeric Variable";

    zelk.Action(kSetLocalValue, {Int(5), Float(typed)});
    EXPECT_EQ(zelk.FloatExpression(kLocalVal, {Int(5)}), typed) << "Set Local Storage Value";
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ParamsTest, BooleanParametersAreTrueForAnyNonZero) {
  const std::pair<Word, Word> cases[] = {{5, 1}, {-1, 1}, {1, 1}, {0, 0}};
  for (auto [typed, truth] : cases) {
    zelk.Action(kSetBooleanVariable, {Text("b"), Int(typed)});
    EXPECT_EQ(zelk.IntegerExpression(kBooleanVar, {Text("b")}), truth) << typed;

    zelk.Action(kPushBooleanParameter, {Int(typed)});
    zelk.Action(kCallFunction, {Text("same")});
    EXPECT_EQ(zelk.IntegerExpression(kBooleanReturn, {Int(1)}), truth) << typed;
    Run(std::string("assert(type(b) == 'boolean')"));
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// An expression whose worker reports runs "On Error" before it returns, and
// that event evaluates a text expression: the outer result must still read
// as what it is.
TEST_F(ParamsTest, ResultKindSurvivesExpressionsEvaluatedWhileItRuns) {
  Result count = zelk.Expression(kParamCount);  // no host call: reports
  EXPECT_EQ(count.kind, Result::kInteger);
  EXPECT_EQ(count.integer, 0);

  Result number = zelk.Expression(kNumericReturn, {Int(0)});  // invalid index: reports
  EXPECT_EQ(number.kind, Result::kFloat);
  EXPECT_EQ(number.number, 0.0f);

  Result truth = zelk.Expression(kBooleanParam, {Int(1)});
  EXPECT_EQ(truth.kind, Result::kInteger);
  EXPECT_EQ(errors, (std::vector<std::string>{"Invalid place to get MMF parameter count", "Invalid return index",
                                               "Invalid place to get MMF parameter"}));
}

TEST_F(ParamsTest, NumericResultsAreTheNearestSingle) {
  Run("function tenth() return 0.1 end");
  zelk.Action(kCallFunction, {Text("tenth")});
  Result r = zelk.Expression(kNumericReturn, {Int(1)});
  EXPECT_EQ(r.kind, Result::kFloat);
  EXPECT_EQ(zelk.flags() & 0xC000, 0x4000);
  EXPECT_EQ(r.number, 0.1f);
}

TEST_F(ParamsTest, EmptyTextResultIsAOneByteBuffer) {
  zelk.Action(kSetStringVariable, {Text("s"), Text("")});
  Result r = zelk.Expression(kStringVar, {Text("s")});
  EXPECT_EQ(r.kind, Result::kText);
  EXPECT_EQ(r.text, "");
}

}  // namespace
}  // namespace zelk::testing
