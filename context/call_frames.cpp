/*
 * Answers reads of the top frame, turning one made at the wrong level or index into an error
 * report and a default answer. Setup comes first, as it pushes the base frame.
 */
#include "context/call_frames.h"

#include <utility>

#include "host/error_record.h"
#include "lua/lua_arguments.h"

namespace zelk {

void CallFrames::Setup(lua_State* state) {
  L_ = state;
  stack_.push();
}

std::uint32_t CallFrames::GetCallResultCount() const {
  if (stack_.empty()) return 0;
  return static_cast<std::uint32_t>(stack_.back().callResults.Size());
}

// Frames whose state could not be made hold none: they read as empty.
const ScriptValue& CallFrames::RefuseCallResult() {
  ErrorRecord::Get().Report("Invalid return index");
  // A member, so the reference outlives this call even if the report's events move the frames.
  return defaultValue_;
}

const std::string& CallFrames::GetFunctionName() {
  // The base frame alone is refused; with two frames in use, the upper one is read.
  if (!HasCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF function name");
    return emptyName_;
  }
  return stack_.back().functionName;
}

const ScriptValue& CallFrames::GetHostParameter(std::int32_t index) {
  if (!HasCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF parameter");
    return defaultValue_;
  }
  const ValueList& parameters = stack_.back().hostParameters;
  if (!IsOneBasedIndex(index, parameters.Size())) {
    ErrorRecord::Get().Report("Invalid parameter index");
    return defaultValue_;
  }
  // Index 1 reads At(0); an unchecked 0 would wrap to 4294967295.
  return parameters.At(static_cast<std::uint32_t>(index) - 1u);
}

std::int32_t CallFrames::GetHostParameterCount() {
  if (!HasCallFrame()) {
    ErrorRecord::Get().Report("Invalid place to get MMF parameter count");
    return 0;
  }
  return static_cast<std::int32_t>(stack_.back().hostParameters.Size());
}

// PushReturnValue returns right after this, so the refused value joins no list.
void CallFrames::RefuseReturnValue() { ErrorRecord::Get().Report("Invalid place to push MMF return value"); }

}  // namespace zelk
