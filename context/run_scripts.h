#pragma once
// "Run Source File" and "Run Source String". A chunk's results, or its
// error value, stay on the Lua stack until a call empties it.
#include "context/script_state.h"

namespace zelk {

void RunFile(ScriptState& context, const char* path);
void RunString(ScriptState& context, const char* source);

}  // namespace zelk
