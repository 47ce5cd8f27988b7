#include "extension/run_info.h"

#include <cstring>

#include "extension/registry.h"

namespace zelk::host {

HostWord AnswerInfoQuery(HostWord query) {
  for (InfoAnswer known : kInfoAnswers) {
    if (known.query == query) return known.answer;
  }
  return 0;
}

// Byte 25 is the host's and stays as it is.
void FillRunInfo(void* block) {
  using namespace run_info;
  const HostTables& t = Tables();
  const auto& registry = AceRegistry::Get();
  WriteField(block, kConditionTable, t.jumpTable[0]);
  WriteField(block, kActionTable, t.jumpTable[1]);
  WriteField(block, kExpressionTable, t.jumpTable[2]);
  const bool built = t.jumpTable[0] != nullptr;  // no tables, no entries
  WriteField(block, kConditionCount, static_cast<std::uint16_t>(built ? registry.conditions.size() : 0));
  WriteField(block, kActionCount, static_cast<std::uint16_t>(built ? registry.actions.size() : 0));
  WriteField(block, kExpressionCount, static_cast<std::uint16_t>(built ? registry.expressions.size() : 0));
  WriteField(block, kEditDataSize, kEditDataBytes);
  WriteField(block, kObjectFlags, kFlags);
  WriteField(block, kPriority, kPriorityValue);
  WriteField(block, kReserved, std::uint16_t{0});
  std::memcpy(static_cast<std::byte*>(block) + kIdentifier, kIdentifierBytes, sizeof kIdentifierBytes);
  WriteField(block, kVersion, kVersionValue);
}

}  // namespace zelk::host
