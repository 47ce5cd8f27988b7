/*
 * Switches floating-point precision to 53 bits and back, through masked writes.
 */
#include "context/precision_guard.h"

#include "platform/fpu_control.h"

namespace zelk {

std::uint32_t EnterLuaPrecision() {
  // The zero mask changes no bits, so this only reads the word.
  std::uint32_t saved = platform::ControlFp(0, 0);
  platform::ControlFp(platform::kPrecision53, platform::kPrecisionMask);
  return saved;
}

void RestorePrecision(std::uint32_t savedWord) {
  platform::ControlFp(savedWord & platform::kPrecisionMask, platform::kPrecisionMask);
}

}  // namespace zelk
