/*
 * Serves reads of call results and of the running host call from the top frame, which Setup must
 * have pushed first. Results need just one frame, while the host reads ask HasHostCallFrame
 * beforehand. A refused read reports an error and still returns something usable: a member kept as
 * fallback, or 0 for a count.
 */
#include "context/call_bridge.h"

#include <utility>

#include "host/error_record.h"
#include "lua/lua_arguments.h"

namespace zelk {

void CallBridge::Setup(lua_State* state) {
  L_ = state;
  frames_.push();
}

// Having no frames counts as zero results and, unlike a read by index, reports nothing.
std::uint32_t CallBridge::GetCallResultCount() const {
  if (frames_.empty()) return 0;
  return static_cast<std::uint32_t>(frames_.back().callResults.Size());
}

// A bridge whose state could not be made has no frames: it reads as empty.
const ScriptValue& CallBridge::GetCallResult(std::int32_t index) {
  // The empty test comes first because back() needs a frame.
  if (frames_.empty() || !IsOneBasedIndex(index, frames_.back().callResults.Size())) {
    ErrorRecord::Get().Report("Invalid return index");
    return defaultValue_;
  }
  // Scripts count from 1, so index 1 reads At(0).
  return frames_.back().callResults.At(static_cast<std::uint32_t>(index) - 1u);
}

const std::string& CallBridge::GetFunctionName() {
  if (!HasHostCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF function name");
    return emptyName_;
  }
  return frames_.back().functionName;
}

const ScriptValue& CallBridge::GetHostParameter(std::int32_t index) {
  if (!HasHostCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF parameter");
    return defaultValue_;
  }
  const ValueList& parameters = frames_.back().hostParameters;
  // Checked while still signed, before the cast below could turn a negative index into a huge one.
  if (!IsOneBasedIndex(index, parameters.Size())) {
    ErrorRecord::Get().Report("Invalid parameter index");
    return defaultValue_;
  }
  return parameters.At(static_cast<std::uint32_t>(index) - 1u);
}

std::int32_t CallBridge::GetHostParameterCount() {
  if (!HasHostCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF parameter count");
    return 0;
  }
  return static_cast<std::int32_t>(frames_.back().hostParameters.Size());
}

void CallBridge::RefuseReturnValue() { ErrorRecord::Get().Report("Invalid place to push MMF return value"); }

}  // namespace zelk
