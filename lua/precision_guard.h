#pragma once
// Lua numbers are doubles, and the host may run the x87 unit at 24 bits.
// Lua work runs at 53 bits; only the precision field is ever touched.
#include <cstdint>

#include "platform/fpu_control.h"

namespace zelk {

// Returns the precision field as it was, encoded, after setting 53-bit precision.
inline std::uint32_t EnterLuaPrecision() { return platform::EnterDoublePrecision(); }
// Sets the precision field back from a word that EnterLuaPrecision returned.
inline void RestorePrecision(std::uint32_t savedWord) { platform::SetPrecision(savedWord); }
// Sets 53-bit precision again, where the word to restore is already kept.
inline void ReenterLuaPrecision() { platform::SetPrecision(platform::kPrecision53); }

class PrecisionGuard {
 public:
  PrecisionGuard() : saved_(EnterLuaPrecision()) {}
  // Also publishes the host's word in hostWord while Lua runs, where DoCall
  // hands it back to the events it raises; the outer value returns after,
  // so a nested entry leaves the outer level as it found it.
  explicit PrecisionGuard(std::uint32_t& hostWord) : PrecisionGuard() {
    published_ = &hostWord;
    outer_ = hostWord;
    hostWord = saved_;
  }
  ~PrecisionGuard() {
    RestorePrecision(saved_);
    if (published_ != nullptr) *published_ = outer_;
  }
  PrecisionGuard(const PrecisionGuard&) = delete;
  PrecisionGuard& operator=(const PrecisionGuard&) = delete;

 private:
  std::uint32_t saved_;
  std::uint32_t* published_ = nullptr;
  std::uint32_t outer_ = 0;
};

}  // namespace zelk
