#include "context/libraries.h"

#include <iterator>
#include <string>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/stack_room.h"

// LuaBitOp's header declares its opener without C linkage.
extern "C" {
#include <lua-bitop.h>
}

namespace zelk {
namespace {

struct Library {
  const char* name;  // as registered; the base library's is empty
  const char* shown;
  lua_CFunction open;
};

// Library index -> library; index 0 opens all of them, in this order.
constexpr Library kLibraries[] = {
    {nullptr, nullptr, nullptr},
    {"", "base", luaopen_base},
    {LUA_IOLIBNAME, LUA_IOLIBNAME, luaopen_io},
    {LUA_TABLIBNAME, LUA_TABLIBNAME, luaopen_table},
    {LUA_LOADLIBNAME, LUA_LOADLIBNAME, luaopen_package},
    {LUA_OSLIBNAME, LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, LUA_STRLIBNAME, luaopen_string},
    {LUA_DBLIBNAME, LUA_DBLIBNAME, luaopen_debug},
    {LUA_MATHLIBNAME, LUA_MATHLIBNAME, luaopen_math},
    {"bit", "bit", luaopen_bit},
};

constexpr std::uint32_t kAllLibraries[] = {1, 4, 3, 2, 5, 6, 8, 7, 9};

// As luaL_openlibs opens each member of its set, but protected, the pushes
// included: out of memory they raise too.
bool Open(lua_State* L, const Library& library, ErrorRecord& errors) {
  if (!MakeRoom(L, 3)) return false;
  auto open = [&library](lua_State* state) {
    lua_pushcfunction(state, library.open);
    lua_pushstring(state, library.name);
    lua_call(state, 1, 0);
  };
  if (ProtectedCallInCurrentEnv(L, open) == 0) return true;
  errors.Report(std::string("Could not open library '") + library.shown + "': " + ErrorText(L, -1));
  lua_pop(L, 1);
  return false;
}

}  // namespace

void OpenLibrary(ScriptState& context, std::uint32_t index) {
  if (!context.ready() || index >= std::size(kLibraries)) return;
  PrecisionGuard guard;
  lua_State* L = context.state();
  if (index != 0) {
    Open(L, kLibraries[index], context.errors());
    return;
  }
  for (std::uint32_t member : kAllLibraries)
    if (!Open(L, kLibraries[member], context.errors())) return;
}

}  // namespace zelk
