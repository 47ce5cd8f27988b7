#include "lua/stack_room.h"

#include "lua/protected_call.h"

namespace zelk {

// Lua keeps LUA_MINSTACK slots above the base of whatever runs, so room
// within them needs no asking.
bool HasRoom(lua_State* L, std::size_t slots) {
  if (static_cast<std::size_t>(lua_gettop(L)) + slots <= LUA_MINSTACK) return true;
  return slots <= kStackLimit && lua_checkstack(L, static_cast<int>(slots));
}

void RequireRoom(lua_State* L, std::size_t slots) {
  if (!HasRoom(L, slots)) RaiseMessage(L, kStackFailure);
}

}  // namespace zelk
