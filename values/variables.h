#pragma once
// Lua variables by dotted name, set and read from events.
#include <string>

#include "context/script_context.h"

namespace zelk {

void SetNumericVariable(ScriptContext& context, const char* name, double value);
void SetStringVariable(ScriptContext& context, const char* name, const char* value);
void SetBooleanVariable(ScriptContext& context, const char* name, bool value);
double GetNumericVariable(ScriptContext& context, const char* name);
std::string GetStringVariable(ScriptContext& context, const char* name);
bool GetBooleanVariable(ScriptContext& context, const char* name);

// For a watch: the variable's text as a watch shows it (lua/watch_text.h), read raw from the
// global "_G" with no table made, nothing reported and no event. False when
// it is nil, or a component on the way is missing or no table.
bool PeekVariable(ScriptContext& context, const char* name, std::string& shown);

}  // namespace zelk
