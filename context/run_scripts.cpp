#include "context/run_scripts.h"

#include <string>

#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "context/stack_room.h"
#include "context/traceback.h"

namespace zelk {
namespace {

std::string FileFailure(int status, const std::string& path, lua_State* L) {
  switch (status) {
    case LUA_ERRSYNTAX: return "Error loading file '" + path + ": Syntax error";
    case LUA_ERRMEM: return "Error loading file '" + path + "': Out of memory";
    case LUA_ERRFILE: return "Error loading file '" + path + "': File not found";
    case LUA_ERRRUN:
    case LUA_ERRERR: return "Error running file '" + path + "': " + ErrorText(L, -1);
    default: return {};
  }
}

std::string StringFailure(int status, lua_State* L) {
  switch (status) {
    case LUA_ERRSYNTAX: return "Error loading string: Syntax error";
    case LUA_ERRMEM: return "Error loading string: Out of memory";
    case LUA_ERRRUN:
    case LUA_ERRERR: return "Error running string: " + ErrorText(L, -1);
    default: return {};
  }
}

// What Lua said beyond the report: the compiler's or the loader's message,
// or the traceback of a run-time error.
std::string_view MoreOf(int status, int handler, lua_State* L) {
  if (status == LUA_ERRSYNTAX || status == LUA_ERRFILE) {
    const char* message = lua_tostring(L, -1);
    return message != nullptr ? message : "";
  }
  return TracebackOf(status, handler);
}

// Loads with load(L), runs what it loaded, and reports failure(status, L).
template <class Load, class Failure>
void Run(ScriptContext& context, Load load, Failure failure) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.bridge().hostControlWord);
  lua_State* L = context.state();
  if (!MakeRoom(L, kLoadSlots + kHandlerSlots)) return;
  int handler = PushTracebackHandler(L);
  int status = load(L);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  RemoveTracebackHandler(L, handler);
  if (status != 0) context.errors().Report(failure(status, L), MoreOf(status, handler, L));
}

}  // namespace

void RunFile(ScriptContext& context, const char* path) {
  Run(context, [path](lua_State* L) { return luaL_loadfile(L, path); },
      [path](int status, lua_State* L) { return FileFailure(status, path, L); });
}

void RunString(ScriptContext& context, const char* source) {
  Run(context, [source](lua_State* L) { return luaL_loadstring(L, source); }, StringFailure);
}

}  // namespace zelk
