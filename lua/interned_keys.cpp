#include "lua/interned_keys.h"

#include <lauxlib.h>

namespace zelk {

void InternedKeys::Keep(lua_State* L, std::string_view key) {
  if (key.size() > kLongestKey) return;
  if (Push(L, key)) {
    lua_pop(L, 1);
    return;
  }
  std::size_t set = SetOf(key);
  std::size_t way = entries_[set * kWays].ref <= 0 ? 0 : entries_[set * kWays + 1].ref <= 0 ? 1 : 1u - lastHit_[set];
  Entry& entry = entries_[set * kWays + way];
  lua_pushlstring(L, key.data(), key.size());
  // A slot that still holds a string is the one luaL_ref gave this entry,
  // kept for the key that had the place before: it takes the new key. Any
  // other value means a script wrote there, and the slot is left to it.
  bool ownSlot = false;
  if (entry.ref > 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.ref);
    ownSlot = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
  }
  if (ownSlot) {
    lua_rawseti(L, LUA_REGISTRYINDEX, entry.ref);
  } else {
    entry.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  entry.size = static_cast<std::uint32_t>(key.size());
  lastHit_[set] = static_cast<std::uint8_t>(way);
}

}  // namespace zelk
