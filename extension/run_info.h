#pragma once
// What the extension tells the host about itself: the answers of GetInfos
// and the run-info block that GetRunObjectInfos fills.
#include <cstddef>
#include <cstdint>

#include "host/host_records.h"

namespace zelk::extension {

// The host's word, in which the block speaks.
using host::HostWord;

// The host asks GetInfos these queries, in the editor and at run time, and
// expects these fixed words back; they are the host's, not counts or sizes
// of ours. Every other query is answered 0.
struct InfoAnswer {
  HostWord query;
  HostWord answer;
};
inline constexpr InfoAnswer kInfoAnswers[] = {{0, 768}, {2, 256}, {6, 2}, {7, 247}};

HostWord AnswerInfoQuery(HostWord query);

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
// The object flags, written as the three bits that are set rather than as
// their sum 0x6008: no other bit is.
constexpr std::uint32_t kFlags = 0x0008 | 0x2000 | 0x4000;
constexpr std::uint8_t kPriorityValue = 100;
// Zelk's identifier, the four-character code ZELK: read as a little-endian
// number its bytes are "KLEZ". Copied byte by byte, so every build writes
// the same four.
constexpr char kIdentifierBytes[4] = {'K', 'L', 'E', 'Z'};
constexpr std::uint16_t kVersionValue = 1;
}  // namespace run_info

void FillRunInfo(void* block);

}  // namespace zelk::extension
