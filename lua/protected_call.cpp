#include "lua/protected_call.h"

#include <cstdlib>

#include "lua/lua_arguments.h"

namespace zelk {
namespace {

// The runner's registry key: an address no one else has.
char runnerKey;

// The task that the next start of the runner takes. Handed over here and
// not as an argument, so that a script that reaches the runner through the
// debug library and calls it gets an error, not a jump through whatever it
// passed. Events run on one thread.
ProtectedTask* pendingTask = nullptr;

// Hands the task over for the one protected call; the outer task returns
// after, for a call that failed before its runner started.
class PendingTask {
 public:
  explicit PendingTask(ProtectedTask& task) : outer_(pendingTask) { pendingTask = &task; }
  ~PendingTask() { pendingTask = outer_; }
  PendingTask(const PendingTask&) = delete;
  PendingTask& operator=(const PendingTask&) = delete;

 private:
  ProtectedTask* outer_;
};

// [args..] -> what the task returns.
int Runner(lua_State* L) {
  ProtectedTask* task = pendingTask;
  pendingTask = nullptr;
  if (task == nullptr) return luaL_error(L, "the protected runner is not callable from Lua");
  return task->run(L, task->data);
}

// lua_cpcall's own argument is not the task's.
int CpcallRunner(lua_State* L) {
  lua_settop(L, 0);
  return Runner(L);
}

// Pushes the runner when the state has one (a script may have replaced the
// registry's entry: then not); pushes nothing otherwise.
bool PushRunner(lua_State* L) {
  lua_pushlightuserdata(L, &runnerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_tocfunction(L, -1) == Runner) return true;
  lua_pop(L, 1);
  return false;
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
  return RunProtected(L, task, 2, 1);
}

}  // namespace

void InstallProtectedRunner(lua_State* L) {
  lua_pushlightuserdata(L, &runnerKey);
  lua_pushcfunction(L, Runner);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int RunUnderCpcall(lua_State* L, ProtectedTask& task) {
  PendingTask pending(task);
  return lua_cpcall(L, CpcallRunner, nullptr);
}

// The runner needs one slot. Lua keeps LUA_MINSTACK above the base of
// whatever runs; higher up (results left by an earlier call) the room is
// made first, as every entry from the host side makes its room. At Lua's
// own limit, or in a state without a runner, lua_cpcall runs the task as it
// always has. Callers passing values made room for them.
int RunProtected(lua_State* L, ProtectedTask& task, int arguments, int results, int handler) {
  if (arguments == 0) {
    if (lua_gettop(L) + 1 > LUA_MINSTACK && !lua_checkstack(L, 1)) return RunUnderCpcall(L, task);
    if (!PushRunner(L)) return RunUnderCpcall(L, task);
  } else if (!PushRunner(L)) {
    lua_pushcfunction(L, Runner);
  }
  if (arguments > 0) lua_insert(L, -(arguments + 1));  // [.. args runner] -> [.. runner args]
  PendingTask pending(task);
  return lua_pcall(L, arguments, results, handler);
}

int ProtectedGetTable(lua_State* L) {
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
  return RunProtected(L, task, 3, 0);
}

void RaiseMessage(lua_State* L, const char* message) {
  lua_pushstring(L, message);
  lua_error(L);
  std::abort();  // lua_error never returns
}

std::string ErrorText(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = HasText(L, index) ? lua_tolstring(L, index, &length) : nullptr;
  if (text != nullptr) return std::string(text, length);
  return std::string("(error object is a ") + TypeName(lua_type(L, index)) + " value)";
}

}  // namespace zelk
