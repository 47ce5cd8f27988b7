#pragma once
// Lua's stack traceback at the point of an error, as debug.traceback words
// it, collected through the C API alone: no library need be open. A run
// hands the handler to lua_pcall; on success it costs only its push.
#include <cstddef>
#include <string_view>

#include <lua.hpp>

namespace zelk {

// The slot a handler takes below the function it guards.
inline constexpr std::size_t kHandlerSlots = 1;

// The handler's registry slot, set before anything else can take it:
// luaL_ref never hands out a slot in use, and an integer key is the
// cheapest registry read there is.
inline constexpr int kHandlerSlot = 1;

// Keeps the handler in the state's registry; inside a protected call.
void InstallTracebackHandler(lua_State* L);
// The handler itself: the error value stays as it was, with the traceback
// collected beside it.
int TracebackHandler(lua_State* L);
// Whether the value on top is the handler.
inline bool IsTracebackHandler(lua_State* L) { return lua_tocfunction(L, -1) == TracebackHandler; }
// Pushes the handler and returns its index, for lua_pcall's error function;
// returns 0 and pushes nothing when a script replaced it through the debug
// library. The caller made room for it.
inline int PushTracebackHandler(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kHandlerSlot);
  if (IsTracebackHandler(L)) return lua_gettop(L);
  lua_pop(L, 1);
  return 0;
}
// Pushes what the handler's slot holds, unchecked, for a run that emptied
// the buffer first: should a script have replaced the handler, its own runs
// instead, and the buffer stays empty. Returns its index, given the top.
inline int PushHandlerSlot(lua_State* L, int top) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kHandlerSlot);
  return top + 1;
}
// Empties the buffer, for a protected call that may fall back to one
// without a handler (lua_cpcall) and so read no traceback of an earlier run.
void ClearTraceback();

// Writes the traceback of L from `level` into the record's one buffer,
// replacing what it held; allocates nothing.
void CollectTraceback(lua_State* L, int level);
// What the last handler run, or CollectTraceback, wrote: "stack traceback:"
// and one line per level, within 4 KB; a longer one is cut and ends with
// the line "(traceback cut at 4 KB)".
std::string_view LastTraceback();
// The traceback of a failed lua_pcall that had the handler: only a run-time
// error runs it; empty for the others.
std::string_view TracebackOf(int status, int handler);
// Removes a handler that a protected call no longer needs, if any.
inline void RemoveTracebackHandler(lua_State* L, int handler) {
  if (handler != 0) lua_remove(L, handler);
}

}  // namespace zelk
