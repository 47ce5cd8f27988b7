/*
 * Stores the Lua state and adds the base frame; call once.
 */
#include "hostfunctions/call_bridge.h"

namespace zelk {

void CallBridge::Setup(lua_State* state) {
  L = state;
  frames.emplace_back();
}

}  // namespace zelk
