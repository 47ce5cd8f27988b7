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

// For a watch: the variable's text as a watch shows it (lua/watch_text.h), read raw from the
// global "_G" with no table made, nothing reported and no event. False when
// it is nil, or a component on the way is missing or no table.
bool PeekVariable(ScriptState& context, const char* name, std::string& shown);

}  // namespace zelk
