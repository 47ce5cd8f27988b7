/*
 * Answers the host's fixed queries from a small table and writes the run-info block field by field
 * at set byte offsets. FillRunInfo takes its pointers from the built tables and its counts from
 * the registry, so BuildHostTables has to run first for the block to offer any entries.
 */
#include "extension/run_info.h"

#include <cstring>

#include "extension/registry.h"

namespace zelk::extension {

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
  // The three table fields lie four bytes apart, so this layout holds 32-bit pointers.
  host::WriteField(block, kConditionTable, t.jumpTable[0]);
  host::WriteField(block, kActionTable, t.jumpTable[1]);
  host::WriteField(block, kExpressionTable, t.jumpTable[2]);
  // One table stands for all three, because BuildHostTables publishes them together or not at all.
  const bool built = t.jumpTable[0] != nullptr;  // no tables, no entries
  host::WriteField(block, kConditionCount, static_cast<std::uint16_t>(built ? registry.conditions.size() : 0));
  host::WriteField(block, kActionCount, static_cast<std::uint16_t>(built ? registry.actions.size() : 0));
  host::WriteField(block, kExpressionCount, static_cast<std::uint16_t>(built ? registry.expressions.size() : 0));
  host::WriteField(block, kEditDataSize, kEditDataBytes);
  host::WriteField(block, kObjectFlags, kFlags);
  host::WriteField(block, kPriority, kPriorityValue);
  host::WriteField(block, kReserved, std::uint16_t{0});
  std::memcpy(static_cast<std::byte*>(block) + kIdentifier, kIdentifierBytes, sizeof kIdentifierBytes);
  host::WriteField(block, kVersion, kVersionValue);
}

}  // namespace zelk::extension
