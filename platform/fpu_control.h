#pragma once
// The x87 control word in the run-time library's encoding (_controlfp's),
// so that the same code runs over the Windows run-time library and over ours.
#include <cstdint>

namespace zelk::platform {

constexpr std::uint32_t kPrecisionMask = 0x00030000;
constexpr std::uint32_t kPrecision24 = 0x00020000;
constexpr std::uint32_t kPrecision53 = 0x00010000;
constexpr std::uint32_t kPrecision64 = 0x00000000;

constexpr std::uint32_t kRoundingMask = 0x00000300;
constexpr std::uint32_t kExceptionMask = 0x0008001F;

// Sets the bits of newValue under mask, leaves the rest, and returns the
// whole word as it is afterwards; a zero mask only reads.
std::uint32_t ControlFp(std::uint32_t newValue, std::uint32_t mask);

// The precision guard's two moves, each in one go: the precision field as
// it was, encoded, after setting 53-bit precision (only that field is ever
// restored); and the precision field set from an encoded word, every other
// field left alone.
std::uint32_t EnterDoublePrecision();
void SetPrecision(std::uint32_t encodedWord);

}  // namespace zelk::platform
