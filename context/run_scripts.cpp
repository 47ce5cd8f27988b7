#include "context/run_scripts.h"

#include <string>

#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "context/stack_room.h"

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

// Loading runs in a protected run of its own, which leaves the chunk on
// the stack, and the chunk runs under lua_pcall: each allocates, and out
// of memory, or with a finaliser that raises pending, an error would
// otherwise escape. They run one after the other, not nested, so that
// scripts that run scripts through events nest as deep as before. The
// error value is read without allocating, and the report comes after both,
// so that the events it raises find nothing of ours half done. The chunk's
// results are dropped.
template <class Load, class Failure>
void Run(ScriptContext& context, Load load, Failure failure) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.bridge().hostControlWord);
  lua_State* L = context.state();
  if (!MakeRoom(L, kLoadSlots)) return;
  std::string report;
  auto loadChunk = [&](lua_State* state) -> int {
    int status = load(state);
    if (status == 0) return 1;
    report = failure(status, state);
    return 0;
  };
  int status = ProtectedCallKeeping(L, loadChunk, 1);
  if (status == 0 && report.empty()) status = lua_pcall(L, 0, 0, 0);
  else if (status == 0) lua_pop(L, 1);  // the nil in the chunk's place
  if (status != 0) {
    if (report.empty()) report = failure(status, L);
    lua_pop(L, 1);
  }
  if (!report.empty()) context.errors().Report(report);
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
