#include "lua/lua_work.h"

namespace zelk::detail {

// Lua keeps LUA_MINSTACK slots above the base of whatever runs, and every
// entry from the host side leaves the stack of its level at the height it
// found it (the test builds check it), so an entry finds its level's base.
// Only a caller that left values there itself finds it higher; without a
// free slot no protected call can even start, so lua_checkstack is asked
// here, outside protection: the one call that stands there and may
// allocate, reached by no entry from the host.
bool GrowOutside(lua_State* L, int slots) { return lua_checkstack(L, slots) != 0; }

}  // namespace zelk::detail
