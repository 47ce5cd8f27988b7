#pragma once
// What the debugger puts in a state's globals while a client is attached:
// a pcall that shows it the errors it catches ("every Lua error"), and
// coroutine.resume and coroutine.wrap that tell it which thread resumed
// which, so that a coroutine's frames show with its resumer's and stepping
// follows resume and yield. The originals return when it detaches.
#include <lua.hpp>

namespace zelk::debugger {

// Installs the coroutine wrappers, and the pcall one when `pcallToo`
// (else puts pcall back). Protected; a failure leaves the originals.
void InstallWrappers(lua_State* L, bool pcallToo);
void RemoveWrappers(lua_State* L);

// What the wrappers tell the session.
void ErrorCaught(lua_State* L);
void CoroutineResumed(lua_State* co, lua_State* resumer);
void CoroutineReturned();

}  // namespace zelk::debugger
