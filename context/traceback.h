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

// Keeps the handler in the state's registry; inside a protected call.
void InstallTracebackHandler(lua_State* L);
// Pushes the handler and returns its index, for lua_pcall's error function;
// returns 0 and pushes nothing when the state has none (a script may have
// replaced it). The caller made room for it.
int PushTracebackHandler(lua_State* L);
// The same with room made first for it and a protected runner above it: 0
// when no room can be had.
int PushTracebackHandlerWithRoom(lua_State* L);
// Removes a handler that PushTracebackHandler returned, if any.
void RemoveTracebackHandler(lua_State* L, int handler);

// Writes the traceback of L from `level` into the record's one buffer,
// replacing what it held; allocates nothing.
void CollectTraceback(lua_State* L, int level);
// What the last handler run, or CollectTraceback, wrote: "stack traceback:"
// and one line per level, within a few KB.
std::string_view LastTraceback();
// The traceback of a failed lua_pcall that had the handler: only a run-time
// error runs it; empty for the others.
std::string_view TracebackOf(int status, int handler);

}  // namespace zelk
