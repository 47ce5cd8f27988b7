#pragma once
// "Run Source File" and "Run Source String". Nothing of the chunk, its
// results or its error value, stays on the Lua stack.
#include "context/script_context.h"

namespace zelk {

void RunFile(ScriptContext& context, const char* path);
void RunString(ScriptContext& context, const char* source);

}  // namespace zelk
