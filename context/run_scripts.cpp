#include "context/run_scripts.h"

#include <string>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/stack_room.h"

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

// Loads with load(L), runs what it loaded, and reports failure(status, L).
template <class Load, class Failure>
void Run(ScriptState& context, Load load, Failure failure) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.hostControlWord());
  lua_State* L = context.state();
  if (!MakeRoom(L, kLoadSlots)) return;
  int status = load(L);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0) context.errors().Report(failure(status, L));
}

}  // namespace

void RunFile(ScriptState& context, const char* path) {
  Run(context, [path](lua_State* L) { return luaL_loadfile(L, path); },
      [path](int status, lua_State* L) { return FileFailure(status, path, L); });
}

void RunString(ScriptState& context, const char* source) {
  Run(context, [source](lua_State* L) { return luaL_loadstring(L, source); }, StringFailure);
}

}  // namespace zelk
