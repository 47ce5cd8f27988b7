#pragma once
// The debugger's Lua work on a stopped program: its frames, their
// variables, evaluation in a frame, assignment. Each runs protected on the
// thread that stopped (`R`), reading the frames of any thread `T` it
// resumed from; nothing here raises.
#include <string>
#include <vector>

#include <lua.hpp>

#include "lua/protected_call.h"

namespace zelk::debugger {

// The one way the debugger runs Lua: `task` protected through the state's
// runner, the `arguments` values on top its arguments, as lua_pcall runs a
// function; on failure the error value on top. The debugger's work runs
// inside a hook with the program stopped, or between the host's calls; it
// is none of the host's phased work (lua/lua_work.h): no precision to
// publish, no time to count, nothing to report.
int RunDebuggerTask(lua_State* R, ProtectedTask& task, int arguments);

// [..] -> [.. t], the registry's table under `key`, made when missing;
// making it allocates.
void PushRegistryTable(lua_State* R, void* key);

// A stack level as lua_getstack gave it, valid while the program stays stopped.
struct Level {
  lua_State* T = nullptr;
  lua_Debug ar{};
};

// What a debugger shows of one value.
struct Shown {
  std::string name;
  std::string value;
  std::string type;
  int held = 0;     // a table kept for expansion, by number; 0 for none
  int indexed = 0;  // its array part
  int named = 0;    // its other keys
};

// The values the debugger keeps for expansion while stopped live in a table
// of its own in the registry; releasing it lets them go.
void ReleaseHeld(lua_State* R);

enum class Scope { kLocals, kUpvalues, kGlobals };

// False, with `error`, when the Lua work failed.
bool ListScope(lua_State* R, const Level& level, Scope scope, std::vector<Shown>& out, std::string& error);
// A held table's entries: kIndexed the array part, kNamed the others,
// kAll both; `start` and `count` page them (count 0: all).
enum class Part { kAll, kIndexed, kNamed };
bool ListHeld(lua_State* R, int held, Part part, int start, int count, std::vector<Shown>& out, std::string& error);

struct Evaluation {
  bool ok = false;
  std::string shown;  // the results as print shows them, tab-separated; or the error
  Shown first;        // the first result, for expanding
  bool truthy = false;
  int count = 0;
};
// Runs `source` with the frame's locals and upvalues in view, as an
// expression, or also as a statement when `statements`; assignments to
// them reach the frame. No level: in the globals.
Evaluation Evaluate(lua_State* R, const Level* level, const std::string& source, bool statements);

// Sets `name` in a scope, or a held table's entry, to the value of `source`
// evaluated in the frame; the new value shown in `out`.
bool SetVariable(lua_State* R, const Level* level, Scope scope, int held, const std::string& name,
                 const std::string& source, Shown& out, std::string& error);

// The lines holding code of every function of the chunk on top of R, which
// stays; from lua_dump's line records.
std::vector<int> CodeLines(lua_State* R);
// The same for source text, compiled in a state of its own; false when it
// does not compile.
bool CodeLinesOf(const std::string& text, const char* name, std::vector<int>& lines);

// The text of the error value on top, popped.
std::string PopError(lua_State* R);

}  // namespace zelk::debugger
