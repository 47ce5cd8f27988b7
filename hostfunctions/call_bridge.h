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

class CallBridge {
 public:
  // Stores the state and pushes the base frame, which is never popped.
  void Setup(lua_State* state);

  lua_State* L = nullptr;
  std::vector<HostCallFrame> frames;
  ScriptValue defaultValue;
  std::string emptyName;
  std::uint32_t hostControlWord = 0;
};

// The global DoCall that registered host functions forward to.
int DoCall(lua_State* L);

}  // namespace zelk
