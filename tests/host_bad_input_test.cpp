// What an author or a host may hand over that it should not: an "On Error"
// event that fails again, and null texts where texts are expected.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace zelk::testing
