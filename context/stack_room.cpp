/*
 * Tests whether a Lua stack can grow, and answers a refusal with false, a report or a Lua error.
 */
#include "context/stack_room.h"

#include "context/error_record.h"
#include "context/protected_call.h"

namespace zelk {

bool HasRoom(lua_State* L, std::size_t slots) {
  // The limit comes first, so no huge count reaches the cast.
  return slots <= kStackLimit && lua_checkstack(L, static_cast<int>(slots));
}

bool MakeRoom(lua_State* L, std::size_t slots) {
  if (HasRoom(L, slots)) return true;
  ErrorRecord::Get().Report(kStackFailure);
  return false;
}

void RequireRoom(lua_State* L, std::size_t slots) {
  if (!HasRoom(L, slots)) RaiseMessage(L, kStackFailure);
}

}  // namespace zelk
