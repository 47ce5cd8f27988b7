#include "debugger/lua_hooks.h"

#include "debugger/lua_inspect.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
#include "lua/stack_room.h"

namespace zelk::debugger {
namespace {

// The originals' table in the registry: its key, an address no one else has.
char originalsKey;

// Tells the session for as long as a resume lasts, errors unwinding included.
class ResumeLink {
 public:
  ResumeLink(lua_State* co, lua_State* resumer) {
    ApplyHookToThread(co);  // one made before the debugger came has no hook
    CoroutineResumed(co, resumer);
  }
  ~ResumeLink() { CoroutineReturned(); }
  ResumeLink(const ResumeLink&) = delete;
  ResumeLink& operator=(const ResumeLink&) = delete;
};

int CaughtHandler(lua_State* L) {
  lua_settop(L, 1);
  ErrorCaught(L);
  return 1;
}

// As pcall, with a message handler that stops before the stack unwinds.
int DebugPcall(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushcfunction(L, CaughtHandler);
  lua_insert(L, 1);
  const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// coroutine.resume, the original as upvalue 1.
int DebugResume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co != nullptr, 1, "coroutine expected");
  ResumeLink link(co, L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// A wrapped coroutine's function: upvalue 1 the original resume, 2 the thread.
int DebugWrapped(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(2));
  ResumeLink link(co, L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  if (!lua_toboolean(L, 1)) {  // as the original wrap: the error goes on, with its position
    if (lua_isstring(L, -1)) {
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    return lua_error(L);
  }
  lua_remove(L, 1);
  return lua_gettop(L);
}

// coroutine.wrap, the original resume as upvalue 1.
int DebugWrap(lua_State* L) {
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, -2);
  lua_pushcclosure(L, DebugWrapped, 2);
  return 1;
}

bool IsOurs(lua_State* L, int index, lua_CFunction f) { return lua_tocfunction(L, index) == f; }

// [..] -> [.. originals], made when missing.
void PushOriginals(lua_State* L) { PushRegistryTable(L, &originalsKey); }

// t[name] = ours, its original kept; with `resumeKey`, ours takes the
// original kept there as upvalue.
void Replace(lua_State* L, int t, const char* name, lua_CFunction ours, int originals, const char* resumeKey) {
  lua_getfield(L, t, name);
  if (!lua_isfunction(L, -1) || IsOurs(L, -1, ours)) {
    lua_pop(L, 1);
    return;
  }
  lua_setfield(L, originals, name);
  if (resumeKey != nullptr) {
    lua_getfield(L, originals, resumeKey);
    lua_pushcclosure(L, ours, 1);
  } else {
    lua_pushcfunction(L, ours);
  }
  lua_setfield(L, t, name);
}

void Restore(lua_State* L, int t, const char* name, lua_CFunction ours, int originals) {
  lua_getfield(L, t, name);
  const bool mine = IsOurs(L, -1, ours);
  lua_pop(L, 1);
  if (!mine) return;
  lua_getfield(L, originals, name);
  lua_setfield(L, t, name);
}

template <class Body>
void Protected(lua_State* L, Body& body) {
  if (!HasRoom(L, 8)) return;
  const int top = lua_gettop(L);
  ProtectedTask task = TaskOf(body);
  RunDebuggerTask(L, task, 0);
  lua_settop(L, top);
}

}  // namespace

void InstallWrappers(lua_State* L, bool pcallToo) {
  auto install = [pcallToo](lua_State* state) {
    lua_checkstack(state, 8);
    PushOriginals(state);
    const int originals = lua_gettop(state);
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    const int globals = lua_gettop(state);
    if (pcallToo) Replace(state, globals, "pcall", DebugPcall, originals, nullptr);
    else Restore(state, globals, "pcall", DebugPcall, originals);
    lua_getfield(state, globals, "coroutine");
    if (!lua_istable(state, -1)) return;
    const int co = lua_gettop(state);
    Replace(state, co, "resume", DebugResume, originals, "resume");
    lua_getfield(state, originals, "resume");
    const bool haveResume = lua_isfunction(state, -1);
    lua_pop(state, 1);
    if (haveResume) Replace(state, co, "wrap", DebugWrap, originals, "resume");
  };
  Protected(L, install);
}

void RemoveWrappers(lua_State* L) {
  auto remove = [](lua_State* state) {
    lua_checkstack(state, 8);
    PushOriginals(state);
    const int originals = lua_gettop(state);
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    const int globals = lua_gettop(state);
    Restore(state, globals, "pcall", DebugPcall, originals);
    lua_getfield(state, globals, "coroutine");
    if (!lua_istable(state, -1)) return;
    Restore(state, lua_gettop(state), "resume", DebugResume, originals);
    Restore(state, lua_gettop(state), "wrap", DebugWrap, originals);
  };
  Protected(L, remove);
}

}  // namespace zelk::debugger
