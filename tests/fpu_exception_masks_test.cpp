// Each exception mask bit of the x87 control word against its bit in the
// run-time library's encoding, one at a time and both ways.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fpu_control.h"
#include "tests/raw_x87.h"

namespace zelk::platform {
namespace {

using zelk::testing::RawX87;
using zelk::testing::SetRawX87;

// The run-time library's _EM_ values beside the x87 mask bits.
// Windows' _controlfp reads the denormal mask but, by design, never sets it.
#if defined(_WIN32)
constexpr bool kDenormalSettable = false;
#else
constexpr bool kDenormalSettable = true;
#endif

const struct MaskBit {
  const char* name;
  std::uint16_t x87;
  std::uint32_t encoded;
  bool settable = true;
} kMaskBits[] = {
    {"invalid", 0x0001, 0x00000010},
    {"denormal", 0x0002, 0x00080000, kDenormalSettable},
    {"zero divide", 0x0004, 0x00000008},
    {"overflow", 0x0008, 0x00000004},
    {"underflow", 0x0010, 0x00000002},
    {"inexact", 0x0020, 0x00000001},
};
constexpr std::uint16_t kAllX87Masks = 0x003F;

// Every exception stays masked around each case, with no flag pending, so
// that unmasking one raises nothing.
class ExceptionMaskTest : public ::testing::Test {
 protected:
  ExceptionMaskTest() : saved_(RawX87()) { __asm__ volatile("fnclex"); }
  ~ExceptionMaskTest() override { SetRawX87(saved_); }

  std::uint16_t AllMasked() const { return saved_ | kAllX87Masks; }

 private:
  std::uint16_t saved_;
};

// x87 -> encoding: a word with exactly one exception unmasked reads as the
// whole encoded mask less exactly that bit, and the reverse.
TEST_F(ExceptionMaskTest, EachX87BitReadsAsItsOwnEncodedBit) {
  for (const MaskBit& bit : kMaskBits) {
    SetRawX87(static_cast<std::uint16_t>(AllMasked() & ~bit.x87));
    std::uint32_t oneUnmasked = ControlFp(0, 0) & kExceptionMask;
    SetRawX87(static_cast<std::uint16_t>((AllMasked() & ~kAllX87Masks) | bit.x87));
    std::uint32_t oneMasked = ControlFp(0, 0) & kExceptionMask;
    SetRawX87(AllMasked());
    EXPECT_EQ(oneUnmasked, kExceptionMask & ~bit.encoded) << bit.name;
    EXPECT_EQ(oneMasked, bit.encoded) << bit.name;
  }
}

// Encoding -> x87: clearing and then setting one encoded bit moves exactly
// its x87 bit and nothing else in the word.
TEST_F(ExceptionMaskTest, EachEncodedBitSetsItsOwnX87Bit) {
  for (const MaskBit& bit : kMaskBits) {
    SetRawX87(AllMasked());
    ControlFp(0, bit.encoded);
    std::uint16_t cleared = RawX87();
    ControlFp(bit.encoded, bit.encoded);
    std::uint16_t set = RawX87();
    SetRawX87(AllMasked());
    std::uint16_t expected = bit.settable ? static_cast<std::uint16_t>(AllMasked() & ~bit.x87) : AllMasked();
    EXPECT_EQ(cleared, expected) << bit.name;
    EXPECT_EQ(set, AllMasked()) << bit.name;
  }
}

}  // namespace
}  // namespace zelk::platform
