#include "platform/fpu_control.h"

#include <float.h>

namespace zelk::platform {

std::uint32_t ControlFp(std::uint32_t newValue, std::uint32_t mask) {
  return _controlfp(newValue, mask);
}

}  // namespace zelk::platform
