#pragma once
// The codes that the host and the extension share: of the two conditions
// that the extension raises itself, of parameter types, and the bases of
// menu and string ids.
#include <cstdint>

#include "host/host_records.h"

namespace zelk::host {

// The two conditions that the extension raises itself, by their codes: the
// order of registration in ace_table.cpp.
constexpr HostWord kOnErrorCode = 0;     // by every error report
constexpr HostWord kOnFunctionCode = 1;  // by DoCall

// Host parameter type codes.
constexpr std::uint16_t kParamObject = 1;
constexpr std::uint16_t kParamNumber = 22;
constexpr std::uint16_t kParamText = 45;
constexpr std::uint16_t kExprParamInteger = 1;
constexpr std::uint16_t kExprParamText = 3;

constexpr std::uint16_t kTextExpression = 1;  // flag of an expression whose result is text

// Menu and string ids: base + 10 x index.
constexpr std::uint16_t kActionIdBase = 25000;
constexpr std::uint16_t kConditionIdBase = 26000;
constexpr std::uint16_t kExpressionIdBase = 27000;

}  // namespace zelk::host
