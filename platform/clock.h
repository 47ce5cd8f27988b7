#pragma once
// A clock for the script time limit, in milliseconds, that wraps at 2^32:
// only differences of its readings mean anything. On Windows the run-time
// library's clock(), which there counts wall time since the process started
// and which the library already imports for Lua's os.clock; elsewhere the
// coarse monotonic clock, which moves in steps of a few milliseconds too.
#include <cstdint>
#include <ctime>

namespace zelk::platform {

inline std::uint32_t Milliseconds() {
#ifdef _WIN32
  static_assert(CLOCKS_PER_SEC == 1000, "msvcrt's clock() counts milliseconds");
  return static_cast<std::uint32_t>(std::clock());
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // a few ms apart, read at a quarter of the cost
  return static_cast<std::uint32_t>(now.tv_sec) * 1000u + static_cast<std::uint32_t>(now.tv_nsec / 1000000);
#endif
}

}  // namespace zelk::platform
