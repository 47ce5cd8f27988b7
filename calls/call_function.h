#pragma once
// "Call Function": calls a Lua function by dotted name, method form
// included, with the queued parameters of the top frame, and collects its
// results into that frame.
#include "context/script_context.h"

namespace zelk {

// Nothing of the call stays on the Lua stack.
void CallFunction(ScriptContext& context, const char* name);

}  // namespace zelk
