#pragma once
// "Run Source File" and "Run Source String". Nothing of the chunk, its
// results or its error value, stays on the Lua stack.
#include <string>

#include "context/script_context.h"

namespace zelk {

void RunFile(ScriptContext& context, const char* path);
void RunString(ScriptContext& context, const char* source);
// "Run Source String Named": the chunk is named `name`, so that its errors
// and tracebacks read NAME:4:; an empty name leaves Lua's own, as
// "Run Source String" has it.
void RunNamedString(ScriptContext& context, const char* name, const char* source);
// "Set Script Time Limit", in milliseconds; 0, or below, for none.
void SetScriptTimeLimit(ScriptContext& context, double milliseconds);

// One chunk typed at a console, run as "Run Source String" runs one, with
// its results shown as `print` shows them and then dropped.
struct ConsoleRun {
  enum Status { kRan = 0, kIncomplete = 1, kFailed = 2, kCannotRun = 3 } status;
  std::string shown;  // tab-separated, when it ran and returned values
  bool returned;      // whether it returned any value
};
// A chunk that opens with '=' returns the expression after it, as `lua -i`
// reads one. One whose syntax error is at its end is incomplete: nothing
// runs and nothing is reported.
ConsoleRun RunConsoleChunk(ScriptContext& context, const char* chunk);

}  // namespace zelk
