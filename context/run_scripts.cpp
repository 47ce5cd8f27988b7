#include "context/run_scripts.h"

#include <cstring>
#include <string>

#include "lua/lua_work.h"
#include "lua/script_hook.h"
#include "lua/value_text.h"

namespace zelk {
namespace {

// A chunk being loaded and run.
constexpr std::size_t kChunkSlots = 1;

// What went wrong and what Lua said beyond it: the compiler's or the
// loader's message, or the traceback of a run-time error.
struct Failure {
  std::string report;
  std::string more;
};

// The words of a failure, by what failed: the loading or the run. A chunk
// that loaded and ran out of memory running reports a running failure.
struct FileWords {
  const char* path;
  std::string Loading(int status) const {
    switch (status) {
      case LUA_ERRSYNTAX: return "Error loading file '" + std::string(path) + ": Syntax error";
      case LUA_ERRFILE: return "Error loading file '" + std::string(path) + "': File not found";
      default: return "Error loading file '" + std::string(path) + "': Out of memory";
    }
  }
  std::string Running(lua_State* L) const { return "Error running file '" + std::string(path) + "': " + ErrorText(L, -1); }
};

struct StringWords {
  std::string Loading(int status) const {
    if (status == LUA_ERRSYNTAX) return "Error loading string: Syntax error";
    return "Error loading string: Out of memory";
  }
  std::string Running(lua_State* L) const { return "Error running string: " + ErrorText(L, -1); }
};

// The message a loader left on the stack, for the detail.
std::string LoaderMessage(lua_State* L) {
  std::size_t length = 0;
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
  return message != nullptr ? std::string(message, length) : std::string();
}

// As `lua -i` decides: the compiler stopped at the end of the text.
bool IsIncomplete(lua_State* L) {
  static constexpr char kAtEnd[] = "'<eof>'";
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  return message != nullptr && length >= sizeof kAtEnd - 1 &&
         std::strcmp(message + length - (sizeof kAtEnd - 1), kAtEnd) == 0;
}

// One chunk: loaded by Load in the prelude, run as the work's call. A failed
// load is no Lua error: its message is read there, and nothing is called.
template <class Load, class Words>
struct ChunkWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kOneLevel;
  std::size_t room = kChunkSlots;
  Load load;
  Words words;
  Failure failure{};

  int Prelude(lua_State* L) {
    int status = load(L);
    if (status == 0) return 0;
    failure = {words.Loading(status), status == LUA_ERRMEM ? std::string() : LoaderMessage(L)};
    return kNothingToCall;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State* L, const LuaFailure& failed) {
    if (failed.status == LuaFailure::kNoRoom) {
      failure = {kStackFailure, {}};
    } else if (failed.phase == LuaPhase::kPrelude) {
      failure = {words.Loading(failed.status), {}};  // loading ran out of memory
    } else {
      failure = {words.Running(L), std::string(failed.traceback)};
    }
  }
  void Report() {
    if (!failure.report.empty()) ErrorRecord::Get().Report(failure.report, failure.more);
  }
};

template <class Load, class Words>
void Run(ScriptContext& context, Load load, Words words) {
  if (!context.ready()) return;
  ChunkWork<Load, Words> work{kChunkSlots, load, words};
  RunLuaWork(context.state(), context.hostControlWord(), work);
}

// A console chunk runs as a string does, keeping its results, which the
// collect shows as `print` would: a __tostring that raises fails the chunk
// as its own error would.
struct ConsoleWork {
  static constexpr LuaCollect kCollect = LuaCollect::kProtected;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kOneLevel;
  std::size_t room = kChunkSlots;
  const std::string& source;
  ConsoleRun run{ConsoleRun::kFailed, {}, false};
  Failure failure{};

  int Prelude(lua_State* L) {
    int status = luaL_loadstring(L, source.c_str());
    if (status == 0) return 0;
    if (status == LUA_ERRSYNTAX && IsIncomplete(L)) {
      run.status = ConsoleRun::kIncomplete;
      return kNothingToCall;
    }
    failure = {StringWords{}.Loading(status), status == LUA_ERRMEM ? std::string() : LoaderMessage(L)};
    return kNothingToCall;
  }
  // Its values come to it as arguments, from 1.
  void Collect(lua_State* L, int first) {
    int count = lua_gettop(L) - first + 1;
    run.returned = count > 0;
    for (int i = first; i <= lua_gettop(L); ++i) {
      if (i > first) run.shown.push_back('\t');
      AppendValueText(L, i, true, run.shown);
    }
    run.status = ConsoleRun::kRan;
  }
  void Fail(lua_State* L, const LuaFailure& failed) {
    run = {ConsoleRun::kFailed, {}, false};
    if (failed.status == LuaFailure::kNoRoom) {
      failure = {kStackFailure, {}};
    } else if (failed.phase == LuaPhase::kPrelude) {
      failure = {StringWords{}.Loading(failed.status), {}};
    } else {
      failure = {StringWords{}.Running(L), std::string(failed.traceback)};
    }
  }
  void Report() {
    if (!failure.report.empty()) ErrorRecord::Get().Report(failure.report, failure.more);
  }
};

}  // namespace

void RunFile(ScriptContext& context, const char* path) {
  Run(context, [path](lua_State* L) { return luaL_loadfile(L, path); }, FileWords{path});
}

void RunString(ScriptContext& context, const char* source) {
  Run(context, [source](lua_State* L) { return luaL_loadstring(L, source); }, StringWords{});
}

void RunNamedString(ScriptContext& context, const char* name, const char* source) {
  if (name[0] == '\0') return RunString(context, source);
  std::string chunkName = std::string("=") + name;  // printed as given, with no quotes
  Run(context, [&](lua_State* L) { return luaL_loadbuffer(L, source, std::strlen(source), chunkName.c_str()); },
      StringWords{});
}

// Setting the limit may make the state's hook record, which allocates.
struct LimitWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kNoCall;
  std::size_t room = 1;
  unsigned milliseconds;

  int Prelude(lua_State* L) {
    SetTimeLimit(L, milliseconds);
    return kNothingToCall;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State*, const LuaFailure&) {}
  void Report() {}
};

void SetScriptTimeLimit(ScriptContext& context, double milliseconds) {
  if (!context.ready()) return;
  LimitWork work{1, milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u};
  RunLuaWork(context.state(), context.hostControlWord(), work);
}

ConsoleRun RunConsoleChunk(ScriptContext& context, const char* chunk) {
  if (!context.ready()) return {ConsoleRun::kCannotRun, {}, false};
  std::string source = chunk[0] == '=' ? std::string("return ") + (chunk + 1) : std::string(chunk);
  ConsoleWork work{kChunkSlots, source};
  RunLuaWork(context.state(), context.hostControlWord(), work);
  return work.run;
}

}  // namespace zelk
