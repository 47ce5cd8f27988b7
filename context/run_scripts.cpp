#include "context/run_scripts.h"

#include <cstring>
#include <string>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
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
std::string MoreOf(int status, int handler, lua_State* L) {
  if (status == LUA_ERRSYNTAX || status == LUA_ERRFILE) {
    std::size_t length = 0;
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
    return message != nullptr ? std::string(message, length) : std::string();
  }
  return std::string(TracebackOf(status, handler));
}

// A chunk's failure, in words and with what Lua said beyond them.
struct Failure {
  std::string report;
  std::string more;
};

// Loads with load(L) in a protected run of its own, which leaves the chunk
// on the stack: loading allocates, and out of memory, or with a finaliser
// that raises pending, an error would otherwise escape. False, with the
// failure kept, when it did not load.
template <class Load, class Words>
bool LoadChunk(lua_State* L, Load& load, Words& words, Failure& failure) {
  auto loadChunk = [&](lua_State* state) -> int {
    int status = load(state);
    if (status == 0) return 1;
    failure = {words(status, state), MoreOf(status, 0, state)};
    return 0;
  };
  int status = RunProtectedKeeping(L, loadChunk, 1);
  if (status == 0 && failure.report.empty()) return true;
  if (status != 0) failure = {words(status, L), {}};
  lua_pop(L, 1);  // the error value, or the nil in the chunk's place
  return false;
}

// Loads, then runs the chunk under lua_pcall with the traceback handler: one
// after the other, not nested, so that scripts that run scripts through
// events nest as deep as before. The error value is read without
// allocating, and the report comes after both, so that the events it raises
// find nothing of ours half done. The chunk's results are dropped.
template <class Load, class Words>
void Run(ScriptState& context, Load load, Words words) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.hostControlWord());
  lua_State* L = context.state();
  if (!MakeRoom(L, kLoadSlots + kHandlerSlots)) return;
  int handler = PushTracebackHandler(L);
  Failure failure;
  {
    TimedRun timed(L);  // over before the report, whose events are the sheet's
    if (LoadChunk(L, load, words, failure)) {
      if (int status = lua_pcall(L, 0, 0, handler)) {
        failure = {words(status, L), MoreOf(status, handler, L)};
        lua_pop(L, 1);
      }
    }
  }
  RemoveTracebackHandler(L, handler);
  if (!failure.report.empty()) context.errors().Report(failure.report, failure.more);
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
bool ShowResults(lua_State* L, int count, ConsoleRun& run, Failure& failure) {
  if (!MakeRoom(L, kHandlerSlots + 1)) return false;  // and the protected runner's
  ProtectedTask task{ShowValues, &run.shown};
  int status = RunTaskTraced(L, task, count, 0);
  if (status == 0) return true;
  failure = {StringFailure(status, L), std::string(status == LUA_ERRRUN ? LastTraceback() : std::string_view())};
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

void RunNamedString(ScriptState& context, const char* name, const char* source) {
  if (name[0] == '\0') return RunString(context, source);
  std::string chunkName = std::string("=") + name;  // printed as given, with no quotes
  Run(context, [&](lua_State* L) { return luaL_loadbuffer(L, source, std::strlen(source), chunkName.c_str()); },
      StringFailure);
}

void SetScriptTimeLimit(ScriptState& context, double milliseconds) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.hostControlWord());
  SetTimeLimit(context.state(), milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u);
}

ConsoleRun RunConsoleChunk(ScriptState& context, const char* chunk) {
  if (!context.ready()) return {ConsoleRun::kCannotRun, {}, false};
  PrecisionGuard guard(context.hostControlWord());
  lua_State* L = context.state();
  int top = lua_gettop(L);
  ConsoleRun run{ConsoleRun::kFailed, {}, false};
  if (!MakeRoom(L, kLoadSlots + kHandlerSlots)) return run;
  std::string source = chunk[0] == '=' ? std::string("return ") + (chunk + 1) : std::string(chunk);
  int handler = PushTracebackHandler(L);
  bool incomplete = false;
  auto load = [&](lua_State* state) {
    int status = luaL_loadstring(state, source.c_str());
    incomplete = status == LUA_ERRSYNTAX && IsIncomplete(state);
    return status;
  };
  auto words = StringFailure;
  Failure failure;
  if (LoadChunk(L, load, words, failure)) {
    if (int status = lua_pcall(L, 0, LUA_MULTRET, handler)) {
      failure = {StringFailure(status, L), MoreOf(status, handler, L)};
    } else {
      RemoveTracebackHandler(L, handler);
      int count = lua_gettop(L) - top;
      run.returned = count > 0;
      if (count == 0 || ShowResults(L, count, run, failure)) run.status = ConsoleRun::kRan;
    }
  } else if (incomplete) {
    run.status = ConsoleRun::kIncomplete;
    failure = {};
  }
  lua_settop(L, top);
  if (!failure.report.empty()) context.errors().Report(failure.report, failure.more);
  return run;
}

}  // namespace zelk
