#pragma once
// Lua variables by dotted name, set and read from events.
#include <string>

#include "extension/script_context.h"

namespace zelk {

void SetNumericVariable(ScriptContext& context, const char* name, double value);
void SetStringVariable(ScriptContext& context, const char* name, const char* value);
void SetBooleanVariable(ScriptContext& context, const char* name, bool value);
double GetNumericVariable(ScriptContext& context, const char* name);
std::string GetStringVariable(ScriptContext& context, const char* name);
bool GetBooleanVariable(ScriptContext& context, const char* name);

}  // namespace zelk
