#pragma once
// "Run Source File" and "Run Source String". A chunk's results, or its
// error value, stay on the Lua stack until a call empties it.
#include "extension/script_context.h"

namespace zelk {

void RunFile(ScriptContext& context, const char* path);
void RunString(ScriptContext& context, const char* source);

}  // namespace zelk
