#pragma once
// Lua numbers are doubles, and the host may run the x87 unit at 24 bits.
// Lua work runs at 53 bits; only the precision field is ever touched.
#include <cstdint>

namespace zelk {

// Returns the whole control word as it was, after setting 53-bit precision.
std::uint32_t EnterLuaPrecision();
// Sets the precision field back from a word that EnterLuaPrecision returned.
void RestorePrecision(std::uint32_t savedWord);

class PrecisionGuard {
 public:
  PrecisionGuard() : saved_(EnterLuaPrecision()) {}
  ~PrecisionGuard() { RestorePrecision(saved_); }
  PrecisionGuard(const PrecisionGuard&) = delete;
  PrecisionGuard& operator=(const PrecisionGuard&) = delete;

 private:
  std::uint32_t saved_;
};

}  // namespace zelk
