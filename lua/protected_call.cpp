#include "lua/protected_call.h"

#include <cstdio>
#include <cstdlib>

#include "lua/lua_arguments.h"
#include "lua/traceback.h"

namespace zelk {
namespace detail {

// The registry key of a runner made again: an address no one else has.
char runnerKey;

// The task that the next start of the runner takes. Handed over here and
// not as an argument, so that a script that reaches the runner through the
// debug library and calls it gets an error, not a jump through whatever it
// passed. Events run on one thread.
ProtectedTask* pendingTask = nullptr;

// [args..] -> what the task returns.
int Runner(lua_State* L) {
  ProtectedTask* task = pendingTask;
  pendingTask = nullptr;
  if (task == nullptr) return luaL_error(L, "the protected runner is not callable from Lua");
  return task->run(L, task->data);
}

}  // namespace detail

namespace {

using detail::runnerKey;
using detail::Runner;

bool IsRunnerOnTop(lua_State* L) {
  if (lua_tocfunction(L, -1) == Runner) return true;
  lua_pop(L, 1);
  return false;
}

// The runner from its slot, or else the one made again under its key.
bool PushOwnRunner(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kRunnerSlot);
  if (IsRunnerOnTop(L)) return true;
  lua_pushlightuserdata(L, &runnerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  return IsRunnerOnTop(L);
}

void RemakeRunnerUnderKey(lua_State* L) {
  lua_pushlightuserdata(L, &runnerKey);
  lua_pushcfunction(L, Runner);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int InstallRunner(lua_State* L) {
  RemakeRunnerUnderKey(L);
  return 0;
}

int CollectTask(lua_State* L, void*) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

int GetTableTask(lua_State* L, void*) {
  lua_gettable(L, 1);
  return 1;
}

int SetTableTask(lua_State* L, void*) {
  lua_settable(L, 1);
  return 0;
}

// [.. t k] -> [.. t t[k]] through the runner.
int RunGetTable(lua_State* L) {
  ProtectedTask task{GetTableTask, nullptr};
  lua_pushvalue(L, -2);  // [.. t k t]
  lua_insert(L, -2);     // [.. t t k]
  return RunTaskTraced(L, task, 2, 1);
}

}  // namespace

void InstallProtectedRunner(lua_State* L) {
  lua_pushcfunction(L, Runner);
  lua_rawseti(L, LUA_REGISTRYINDEX, kRunnerSlot);
}

// [.. replaced] -> [.. runner], or [.. error] when it cannot be made.
int detail::RemakeRunner(lua_State* L) {
  lua_pop(L, 1);
  if (PushOwnRunner(L)) return 0;
  if (int status = lua_cpcall(L, InstallRunner, nullptr)) return status;
  PushOwnRunner(L);
  return 0;
}

// Through the runner, which makes no closure: with the heap full, a
// lua_cpcall could not even start.
void CollectGarbage(lua_State* L) {
  if (!PushOwnRunner(L)) return;
  ProtectedTask task{CollectTask, nullptr};
  if (CallRunner(L, task, 0, 0, 0) != 0) lua_pop(L, 1);
}

int RunTaskTraced(lua_State* L, ProtectedTask& task, int arguments, int results) {
  ClearTraceback();
  int handler = PushTracebackHandler(L);
  if (handler != 0) {
    handler -= arguments;
    lua_insert(L, handler);
  }
  // Inside protection the runner is made again in place, should a script
  // have replaced it.
  if (!PushOwnRunner(L)) {
    RemakeRunnerUnderKey(L);
    PushOwnRunner(L);
  }
  if (arguments > 0) lua_insert(L, -(arguments + 1));  // [.. args runner] -> [.. runner args]
  int status = CallRunner(L, task, arguments, results, handler);
  RemoveTracebackHandler(L, handler);
  return status;
}

int ProtectedGetFromAnyValue(lua_State* L) {
  if (lua_istable(L, -2)) return ProtectedGetFromTable(L);
  return RunGetTable(L);
}

int ProtectedGetFromTable(lua_State* L) {
  if (!lua_getmetatable(L, -2)) {
    lua_rawget(L, -2);
    return 0;
  }
  lua_pop(L, 1);
  return RunGetTable(L);
}

int ProtectedSetField(lua_State* L, std::string_view key) {
  ProtectedTask task{SetTableTask, nullptr};
  lua_pushvalue(L, -2);                        // [.. t v t]
  lua_pushlstring(L, key.data(), key.size());  // [.. t v t key]
  lua_pushvalue(L, -3);                        // [.. t v t key v]
  lua_remove(L, -4);                           // [.. t t key v]
  return RunTaskTraced(L, task, 3, 0);
}

void RaiseMessage(lua_State* L, const char* message) {
  lua_pushstring(L, message);
  lua_error(L);
  std::abort();  // lua_error never returns
}

// A number is written here as lua_tolstring would write it, but without
// making a string in the state: that allocates, and an allocation may run
// a collection step, and the step a finaliser that raises.
std::string ErrorText(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      return std::string(text, length);
    }
    case LUA_TNUMBER: {
      char digits[LUAI_MAXNUMBER2STR];
      int length = std::snprintf(digits, sizeof digits, LUA_NUMBER_FMT, lua_tonumber(L, index));
      return std::string(digits, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    default: return std::string("(error object is a ") + TypeName(lua_type(L, index)) + " value)";
  }
}

}  // namespace zelk
