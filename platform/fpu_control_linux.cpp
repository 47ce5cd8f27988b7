#include "platform/fpu_control.h"

#include <utility>

namespace zelk::platform {
namespace {

// x87 control word fields.
constexpr std::uint16_t kX87PrecisionField = 0x0300;
constexpr std::uint16_t kX87RoundingField = 0x0C00;

// Exception mask bits: x87 bit, encoded bit.
constexpr std::pair<std::uint16_t, std::uint32_t> kExceptionBits[] = {
    {0x0001, 0x00000010},  // invalid
    {0x0002, 0x00080000},  // denormal
    {0x0004, 0x00000008},  // zero divide
    {0x0008, 0x00000004},  // overflow
    {0x0010, 0x00000002},  // underflow
    {0x0020, 0x00000001},  // inexact
};

std::uint16_t ReadX87() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void WriteX87(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

std::uint32_t EncodePrecision(std::uint16_t x87) {
  switch ((x87 & kX87PrecisionField) >> 8) {
    case 0: return kPrecision24;
    case 2: return kPrecision53;
    default: return kPrecision64;  // 3, and the reserved 1
  }
}

std::uint16_t DecodePrecision(std::uint32_t encoded) {
  switch (encoded & kPrecisionMask) {
    case kPrecision24: return 0x0000;
    case kPrecision53: return 0x0200;
    default: return 0x0300;
  }
}

// Rounding: x87 00 near, 01 down, 10 up, 11 chop; encoded 0x000, 0x100, 0x200, 0x300.
std::uint32_t EncodeRounding(std::uint16_t x87) { return (x87 & kX87RoundingField) >> 2; }
std::uint16_t DecodeRounding(std::uint32_t encoded) {
  return static_cast<std::uint16_t>((encoded & kRoundingMask) << 2);
}

std::uint32_t Encode(std::uint16_t x87) {
  std::uint32_t word = EncodePrecision(x87) | EncodeRounding(x87);
  for (auto [x87Bit, encodedBit] : kExceptionBits)
    if (x87 & x87Bit) word |= encodedBit;
  return word;
}

std::uint16_t Apply(std::uint16_t x87, std::uint32_t value, std::uint32_t mask) {
  if (mask & kPrecisionMask)
    x87 = static_cast<std::uint16_t>((x87 & ~kX87PrecisionField) | DecodePrecision(value));
  if (mask & kRoundingMask)
    x87 = static_cast<std::uint16_t>((x87 & ~kX87RoundingField) | DecodeRounding(value));
  for (auto [x87Bit, encodedBit] : kExceptionBits) {
    if (!(mask & encodedBit)) continue;
    x87 = static_cast<std::uint16_t>((value & encodedBit) ? (x87 | x87Bit) : (x87 & ~x87Bit));
  }
  return x87;
}

// The word with its precision field replaced; written only when it changes,
// as loading the control word stalls the unit.
void WritePrecision(std::uint16_t x87, std::uint32_t encoded) {
  auto word = static_cast<std::uint16_t>((x87 & ~kX87PrecisionField) | DecodePrecision(encoded));
  if (word != x87) WriteX87(word);
}

}  // namespace

std::uint32_t EnterDoublePrecision() {
  std::uint16_t x87 = ReadX87();
  WritePrecision(x87, kPrecision53);
  return EncodePrecision(x87);
}

void SetPrecision(std::uint32_t encodedWord) { WritePrecision(ReadX87(), encodedWord); }

std::uint32_t ControlFp(std::uint32_t newValue, std::uint32_t mask) {
  std::uint16_t x87 = ReadX87();
  if (mask != 0) {
    x87 = Apply(x87, newValue, mask);
    WriteX87(x87);
  }
  return Encode(x87);
}

}  // namespace zelk::platform
