#include "lua/lua_work.h"

namespace zelk::detail {
namespace {

// Grows the stack itself, which may raise; lua_cpcall's own two values sit
// between the caller's top and what is asked here.
int GrowStack(lua_State* L) {
  auto slots = static_cast<int>(reinterpret_cast<std::intptr_t>(lua_touserdata(L, 1)));
  if (!lua_checkstack(L, slots + 2)) return luaL_error(L, "%s", kStackFailure);
  return 0;
}

}  // namespace

// Lua keeps LUA_MINSTACK slots above the base of whatever runs, and every
// entry from the host side finds the stack of its level as the last one
// left it, at its base. Higher up, the stack is grown under lua_cpcall, so
// that lua_checkstack here only marks room that is there already.
bool GrowOutside(lua_State* L, int slots) {
  if (lua_cpcall(L, GrowStack, reinterpret_cast<void*>(static_cast<std::intptr_t>(slots))) != 0) {
    lua_pop(L, 1);
    return false;
  }
  return lua_checkstack(L, slots) != 0;
}

}  // namespace zelk::detail
