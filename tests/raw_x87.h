#pragma once
// The x87 control word read and set directly, past the run-time library, so
// that tests can check its encoding against the unit itself.
#include <cstdint>

namespace zelk::testing {

inline std::uint16_t RawX87() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

inline void SetRawX87(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

}  // namespace zelk::testing
