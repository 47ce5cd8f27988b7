#include "context/run_scripts.h"

#include <cstring>
#include <string>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"
#include "lua/value_text.h"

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
void Run(ScriptState& context, Load load, Failure failure) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.hostControlWord());
  lua_State* L = context.state();
  if (!MakeRoom(L, kLoadSlots + kHandlerSlots)) return;
  int handler = PushTracebackHandler(L);
  int status = load(L);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  RemoveTracebackHandler(L, handler);
  if (status != 0) context.errors().Report(failure(status, L), MoreOf(status, handler, L));
}

// As `lua -i` decides: the compiler stopped at the end of the text.
bool IsIncomplete(lua_State* L) {
  static constexpr char kAtEnd[] = "'<eof>'";
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  return message != nullptr && length >= sizeof kAtEnd - 1 &&
         std::strcmp(message + length - (sizeof kAtEnd - 1), kAtEnd) == 0;
}

// Its values are handed to it as arguments, from 1.
int ShowValues(lua_State* L, void* data) {
  auto& shown = *static_cast<std::string*>(data);
  for (int i = 1, count = lua_gettop(L); i <= count; ++i) {
    if (i > 1) shown.push_back('\t');
    AppendValueText(L, i, true, shown);
  }
  return 0;
}

// [.. values] -> [..] or more, their text in run.shown. A __tostring that
// raises fails the chunk as its own error would.
bool ShowResults(ScriptState& context, int count, ConsoleRun& run) {
  lua_State* L = context.state();
  if (!MakeRoom(L, kHandlerSlots + 1)) return false;  // and the protected runner's
  int handler = PushTracebackHandler(L);
  if (handler != 0) {
    lua_insert(L, -(count + 1));  // below the values
    handler -= count;
  }
  ProtectedTask task{ShowValues, &run.shown};
  ClearTraceback();
  int status = RunProtected(L, task, count, 0, handler);
  if (status == 0) return true;
  context.errors().Report(StringFailure(status, L), TracebackOf(status, handler));
  return false;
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

namespace zelk {

ConsoleRun RunConsoleChunk(ScriptState& context, const char* chunk) {
  if (!context.ready()) return {ConsoleRun::kCannotRun, {}, false};
  PrecisionGuard guard(context.hostControlWord());
  lua_State* L = context.state();
  int top = lua_gettop(L);
  ConsoleRun run{ConsoleRun::kFailed, {}, false};
  if (!MakeRoom(L, kLoadSlots + kHandlerSlots)) return run;
  std::string source = chunk[0] == '=' ? std::string("return ") + (chunk + 1) : std::string(chunk);
  int handler = PushTracebackHandler(L);
  int status = luaL_loadstring(L, source.c_str());
  if (status == LUA_ERRSYNTAX && IsIncomplete(L)) {
    lua_settop(L, top);
    return {ConsoleRun::kIncomplete, {}, false};
  }
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  RemoveTracebackHandler(L, handler);
  if (status != 0) {
    context.errors().Report(StringFailure(status, L), MoreOf(status, handler, L));
  } else {
    int count = lua_gettop(L) - top;
    run.returned = count > 0;
    if (count == 0 || ShowResults(context, count, run)) run.status = ConsoleRun::kRan;
  }
  lua_settop(L, top);
  return run;
}

}  // namespace zelk
