#pragma once
// What the stand-in extensions of the tests share: the run-info block they
// hand the host, with their jump tables and counts and no edit data.
#include <cstdint>

#include "host/host_records.h"
#include "extension/run_info.h"

namespace zelk::testing {

struct StandInTables {
  const void* const* conditions;
  const void* const* actions;
  const void* const* expressions;
  std::uint16_t conditionCount, actionCount, expressionCount;
};

inline void WriteRunInfos(void* block, const StandInTables& tables) {
  namespace info = extension::run_info;
  host::WriteField(block, info::kConditionTable, static_cast<const void*>(tables.conditions));
  host::WriteField(block, info::kActionTable, static_cast<const void*>(tables.actions));
  host::WriteField(block, info::kExpressionTable, static_cast<const void*>(tables.expressions));
  host::WriteField(block, info::kConditionCount, tables.conditionCount);
  host::WriteField(block, info::kActionCount, tables.actionCount);
  host::WriteField(block, info::kExpressionCount, tables.expressionCount);
  host::WriteField(block, info::kEditDataSize, std::uint16_t{0});
}

}  // namespace zelk::testing
