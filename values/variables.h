#pragma once
// Lua variables by dotted name, set and read from events.
#include <string>

#include "context/script_state.h"

namespace zelk {

void SetNumericVariable(ScriptState& context, const char* name, double value);
void SetStringVariable(ScriptState& context, const char* name, const char* value);
void SetBooleanVariable(ScriptState& context, const char* name, bool value);
double GetNumericVariable(ScriptState& context, const char* name);
std::string GetStringVariable(ScriptState& context, const char* name);
bool GetBooleanVariable(ScriptState& context, const char* name);

}  // namespace zelk
