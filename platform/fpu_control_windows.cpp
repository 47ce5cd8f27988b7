/*
 * Hands each request to _controlfp, whose encoding the shared constants already follow, so the
 * control word needs no translation in either direction here.
 */
#include "platform/fpu_control.h"

#include <float.h>

namespace zelk::platform {

std::uint32_t ControlFp(std::uint32_t newValue, std::uint32_t mask) {
  return _controlfp(newValue, mask);
}

std::uint32_t EnterDoublePrecision() {
  std::uint32_t saved = _controlfp(0, 0) & kPrecisionMask;
  _controlfp(kPrecision53, kPrecisionMask);
  return saved;
}

void SetPrecision(std::uint32_t encodedWord) { _controlfp(encodedWord & kPrecisionMask, kPrecisionMask); }

}  // namespace zelk::platform
