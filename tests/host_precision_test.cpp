// Lua runs at double precision whatever the host runs at, and the host's
// control word is exactly as it was after every operation.
#include <gtest/gtest.h>

#include "platform/fpu_control.h"
#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

class PrecisionTest : public ::testing::TestWithParam<Precision> {};

// Every call into the extension is checked by the host for a changed control
// word; this runs operations that succeed and operations that fail.
TEST_P(PrecisionTest, ControlWordSurvivesEveryOperation) {
  Host host(Host::DefaultLibraryPath(), GetParam());
  std::uint32_t before = host.ControlWord();
  Instance& zelk = host.Create();
  int reports = 0;
  zelk.OnEvent(kOnError, [&] {
    ++reports;
    EXPECT_EQ(host.ControlWord() & platform::kPrecisionMask, platform::kPrecision53)
        << "On Error runs while Lua work is under way";
  });
  zelk.Action(kRunSourceString, {Text("print(1)")});  // before any library: fails
  zelk.Action(kOpenAllLibraries);
  zelk.Action(kOpenBit);
  zelk.Action(kRunSourceString, {Text("x = 1")});
  zelk.Action(kRunSourceString, {Text("x = = 1")});
  zelk.Action(kRunSourceString, {Text("error('boom')")});
  zelk.Action(kRunSourceFile, {Text("/no/such/file.lua")});
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(host.ControlWord(), before);
  host.Destroy(zelk);
  EXPECT_EQ(host.ControlWord(), before);
  for (const std::string& fault : host.faults()) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(HostPrecisions, PrecisionTest,
                         ::testing::Values(Precision::k24, Precision::k53, Precision::k64));

TEST_F(HostTest, LuaComputesInDoublesUnderATwentyFourBitHost) {
  ASSERT_EQ(host.ControlWord() & platform::kPrecisionMask, platform::kPrecision24);
  OpenAll();
  Run("third = 1 / 3");
  Run("assert(string.format('%.17g', third) == '0.33333333333333331', string.format('%.17g', third))");
  Run("local a, b = 1, 3; assert(string.format('%.17g', a / b) == '0.33333333333333331')");
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The host itself still divides in single precision.
  volatile double one = 1, three = 3;
  EXPECT_NE(one / three, 0.33333333333333331);
}

}  // namespace
}  // namespace zelk::testing
