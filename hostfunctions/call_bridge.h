#pragma once
// The frames through which events and Lua trade parameters and results.
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "calls/script_value.h"

namespace zelk {

struct HostCallFrame {
  ValueList queuedParameters;
  ValueList callResults;
  ValueList hostParameters;
  ValueList hostReturns;
  std::string functionName;
};

// Every accessor works on the top frame as it is at the moment of the call:
// events raised on the way may push and pop frames, and the vector may move.
class CallBridge {
 public:
  // Stores the state and pushes the base frame, which is never popped.
  void Setup(lua_State* state);

  // The queue and results of "Call Function" (calls/call_function.h), at
  // the level of the top frame.
  void PushParameter(const ScriptValue& value);
  std::uint32_t GetCallResultCount() const;
  // The references stay valid until the frames change.
  const ScriptValue& GetCallResult(std::int32_t index);

  // The host call in progress at the top frame's level.
  const std::string& GetFunctionName();
  const ScriptValue& GetHostParameter(std::int32_t index);
  std::int32_t GetHostParameterCount();
  void PushReturnValue(const ScriptValue& value);

  // More than the base frame: a "Call Function" is running Lua.
  bool HasHostCallFrame() const { return frames.size() > 1; }

  // A fresh, empty frame on top, and its removal. A removed frame's lists
  // keep their room for the next one, so that a call at a level reached
  // before allocates nothing.
  void PushFrame();
  void PopFrame() noexcept;

  lua_State* L = nullptr;
  std::vector<HostCallFrame> frames;
  ScriptValue defaultValue;
  std::string emptyName;
  std::uint32_t hostControlWord = 0;

 private:
  std::vector<HostCallFrame> spareFrames_;
};

}  // namespace zelk
