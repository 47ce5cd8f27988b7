#pragma once
// The run-info block that GetRunObjectInfos fills for the host.
#include <cstddef>
#include <cstdint>

namespace zelk::host {

namespace run_info {
constexpr std::size_t kConditionTable = 0;
constexpr std::size_t kActionTable = 4;
constexpr std::size_t kExpressionTable = 8;
constexpr std::size_t kConditionCount = 12;
constexpr std::size_t kActionCount = 14;
constexpr std::size_t kExpressionCount = 16;
constexpr std::size_t kEditDataSize = 18;
constexpr std::size_t kObjectFlags = 20;
constexpr std::size_t kPriority = 24;
constexpr std::size_t kReserved = 26;
constexpr std::size_t kIdentifier = 28;
constexpr std::size_t kVersion = 32;
constexpr std::size_t kSize = 34;

constexpr std::uint16_t kEditDataBytes = 20;
constexpr std::uint32_t kFlags = 0x6008;
constexpr std::uint8_t kPriorityValue = 100;
constexpr char kIdentifierBytes[4] = {'K', 'L', 'E', 'Z'};
constexpr std::uint16_t kVersionValue = 1;
}  // namespace run_info

void FillRunInfo(void* block);

}  // namespace zelk::host
