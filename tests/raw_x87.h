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

// Windows' run-time library reports the SSE unit's exception masks merged
// with the x87's; keeping the two alike makes its answer the x87's.
inline void MirrorMasksToSse(std::uint16_t word) {
  std::uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = (mxcsr & ~0x1FBFu) | ((word & 0x3Fu) << 7);  // no flag left pending
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

inline void SetRawX87(std::uint16_t word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
  MirrorMasksToSse(word);
}

}  // namespace zelk::testing
