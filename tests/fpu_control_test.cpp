// The control word in the run-time library's encoding, over the x87 unit.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fpu_control.h"
#include "tests/raw_x87.h"

namespace zelk::platform {
namespace {

using zelk::testing::RawX87;

class FpuControlTest : public ::testing::Test {
 protected:
  FpuControlTest() : saved_(ControlFp(0, 0)) {}
  ~FpuControlTest() override { ControlFp(saved_, kPrecisionMask | kRoundingMask | kExceptionMask); }

 private:
  std::uint32_t saved_;
};

TEST_F(FpuControlTest, PrecisionFieldMapsToBitsEightAndNine) {
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {kPrecision24, 0x0000}, {kPrecision53, 0x0200}, {kPrecision64, 0x0300}};
  for (auto [encoded, x87] : cases) {
    std::uint16_t others = RawX87() & ~0x0300;
    EXPECT_EQ(ControlFp(encoded, kPrecisionMask) & kPrecisionMask, encoded);
    EXPECT_EQ(RawX87() & 0x0300, x87);
    EXPECT_EQ(RawX87() & ~0x0300, others) << "only the precision field moves";
    EXPECT_EQ(ControlFp(0, 0) & kPrecisionMask, encoded) << "a zero mask only reads";
  }
}

TEST_F(FpuControlTest, RoundingAndExceptionMasksRoundTrip) {
  const std::pair<std::uint32_t, std::uint16_t> rounding[] = {
      {0x000, 0x0000}, {0x100, 0x0400}, {0x200, 0x0800}, {0x300, 0x0C00}};
  for (auto [encoded, x87] : rounding) {
    ControlFp(encoded, kRoundingMask);
    EXPECT_EQ(RawX87() & 0x0C00, x87);
    EXPECT_EQ(ControlFp(0, 0) & kRoundingMask, encoded);
  }
  // Earlier work may have left a sticky invalid flag, which an unmasked
  // exception would raise at the next x87 instruction.
  __asm__ volatile("fnclex");
  ControlFp(0, 0x00000010);  // unmask invalid only
  std::uint16_t unmasked = RawX87();
  std::uint32_t encoded = ControlFp(0, 0);
  ControlFp(0x00000010, 0x00000010);
  EXPECT_EQ(unmasked & 0x003F, 0x003E);
  EXPECT_EQ(encoded & kExceptionMask, kExceptionMask & ~0x10u);
}

}  // namespace
}  // namespace zelk::platform
