#include <string>

#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "context/script_context.h"

namespace zelk {
namespace {

// The loaded chunk, and Lua's error value if it fails, need room on top of
// whatever earlier scripts left there.
constexpr int kLoadSlots = 2;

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

// Loading and running leave the chunk's results, or the error value, on the stack.
int RunLoaded(lua_State* L, int loadStatus) {
  return loadStatus == 0 ? lua_pcall(L, 0, LUA_MULTRET, 0) : loadStatus;
}

}  // namespace

void ScriptContext::RunFile(const char* path) {
  if (!ready_) return;
  PrecisionGuard guard(bridge_.hostControlWord);
  if (!lua_checkstack(L_, kLoadSlots)) {
    errors_->Report("Stack error: cannot grow stack");
    return;
  }
  int status = RunLoaded(L_, luaL_loadfile(L_, path));
  if (status != 0) errors_->Report(FileFailure(status, path, L_));
}

void ScriptContext::RunString(const char* source) {
  if (!ready_) return;
  PrecisionGuard guard(bridge_.hostControlWord);
  if (!lua_checkstack(L_, kLoadSlots)) {
    errors_->Report("Stack error: cannot grow stack");
    return;
  }
  int status = RunLoaded(L_, luaL_loadstring(L_, source));
  if (status != 0) errors_->Report(StringFailure(status, L_));
}

}  // namespace zelk
