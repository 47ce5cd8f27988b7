#include "context/call_bridge.h"

#include <utility>

#include "host/error_record.h"
#include "lua/lua_arguments.h"

namespace zelk {
namespace {

void Report(const char* message) { ErrorRecord::Get().Report(message); }

}  // namespace

void CallBridge::Setup(lua_State* state) {
  L = state;
  frames.push();
}

void CallBridge::PushParameter(ScriptValue&& value) {
  if (frames.empty()) return;
  frames.back().queuedParameters.Append(std::move(value));
}

std::uint32_t CallBridge::GetCallResultCount() const {
  if (frames.empty()) return 0;
  return static_cast<std::uint32_t>(frames.back().callResults.Size());
}

// A bridge whose state could not be made has no frames: it reads as empty.
const ScriptValue& CallBridge::GetCallResult(std::int32_t index) {
  if (frames.empty() || !IsOneBasedIndex(index, frames.back().callResults.Size())) {
    Report("Invalid return index");
    return defaultValue;
  }
  return frames.back().callResults.At(static_cast<std::uint32_t>(index) - 1u);
}

const std::string& CallBridge::GetFunctionName() {
  if (!HasHostCallFrame()) {
    Report("Invalid place to get MMF function name");
    return emptyName;
  }
  return frames.back().functionName;
}

const ScriptValue& CallBridge::GetHostParameter(std::int32_t index) {
  if (!HasHostCallFrame()) {
    Report("Invalid place to get MMF parameter");
    return defaultValue;
  }
  const ValueList& parameters = frames.back().hostParameters;
  if (!IsOneBasedIndex(index, parameters.Size())) {
    Report("Invalid parameter index");
    return defaultValue;
  }
  return parameters.At(static_cast<std::uint32_t>(index) - 1u);
}

std::int32_t CallBridge::GetHostParameterCount() {
  if (!HasHostCallFrame()) {
    Report("Invalid place to get MMF parameter count");
    return 0;
  }
  return static_cast<std::int32_t>(frames.back().hostParameters.Size());
}

void CallBridge::PushReturnValue(ScriptValue&& value) {
  if (!HasHostCallFrame()) {
    Report("Invalid place to push MMF return value");
    return;
  }
  frames.back().hostReturns.Append(std::move(value));
}

}  // namespace zelk
