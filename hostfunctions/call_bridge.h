#pragma once
// The frames through which events and Lua trade parameters and results.
#include <cstdint>
#include <string>
#include <utility>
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
  void PushParameter(ScriptValue&& value);
  std::uint32_t GetCallResultCount() const;
  // The references stay valid until the frames change.
  const ScriptValue& GetCallResult(std::int32_t index);

  // The host call in progress at the top frame's level.
  const std::string& GetFunctionName();
  const ScriptValue& GetHostParameter(std::int32_t index);
  std::int32_t GetHostParameterCount();
  void PushReturnValue(ScriptValue&& value);

  // More than the base frame: a "Call Function" is running Lua.
  bool HasHostCallFrame() const { return frames.size() > 1; }

  // A fresh, empty frame on top, and its removal. A removed frame's lists
  // keep their room for the next one, so that a call at a level reached
  // before allocates nothing.
  void PushFrame() {
    if (spareFrames_.empty()) return MakeFrame();
    frames.push_back(std::move(spareFrames_.back()));
    spareFrames_.pop_back();
  }
  // Only a frame that gained room is worth keeping: moving one costs more
  // than making an empty one.
  void PopFrame() noexcept {
    if (HasGainedRoom(frames.back())) return KeepTopFrame();
    frames.pop_back();
  }

  lua_State* L = nullptr;
  std::vector<HostCallFrame> frames;
  ScriptValue defaultValue;
  std::string emptyName;
  std::uint32_t hostControlWord = 0;

 private:
  static bool HasGainedRoom(const HostCallFrame& frame) {
    return frame.queuedParameters.HasRoom() || frame.callResults.HasRoom() || frame.hostParameters.HasRoom() ||
           frame.hostReturns.HasRoom() || frame.functionName.capacity() > std::string().capacity();
  }
  void MakeFrame();
  void KeepTopFrame() noexcept;

  std::vector<HostCallFrame> spareFrames_;
};

}  // namespace zelk
