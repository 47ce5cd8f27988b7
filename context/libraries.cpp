#include "context/libraries.h"

#include <cstddef>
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

struct LibraryEntry {
  Library library;
  const char* name;  // as registered; the base library's is empty
  const char* shown;
  lua_CFunction open;
};

constexpr LibraryEntry kLibraries[] = {
    {Library::kBase, "", "base", luaopen_base},
    {Library::kPackage, LUA_LOADLIBNAME, LUA_LOADLIBNAME, luaopen_package},
    {Library::kTable, LUA_TABLIBNAME, LUA_TABLIBNAME, luaopen_table},
    {Library::kIo, LUA_IOLIBNAME, LUA_IOLIBNAME, luaopen_io},
    {Library::kOs, LUA_OSLIBNAME, LUA_OSLIBNAME, luaopen_os},
    {Library::kString, LUA_STRLIBNAME, LUA_STRLIBNAME, luaopen_string},
    {Library::kMath, LUA_MATHLIBNAME, LUA_MATHLIBNAME, luaopen_math},
    {Library::kDebug, LUA_DBLIBNAME, LUA_DBLIBNAME, luaopen_debug},
    {Library::kBit, "bit", "bit", luaopen_bit},
};

// The table is indexed by the enumeration.
constexpr bool InEnumerationOrder() {
  for (std::size_t i = 0; i < std::size(kLibraries); ++i)
    if (static_cast<std::size_t>(kLibraries[i].library) != i) return false;
  return true;
}
static_assert(InEnumerationOrder());

// As luaL_openlibs opens each member of its set, but protected, the pushes
// included: out of memory they raise too.
bool Open(lua_State* L, const LibraryEntry& library, ErrorRecord& errors) {
  if (!MakeRoom(L, 3)) return false;
  auto open = [&library](lua_State* state) {
    lua_pushcfunction(state, library.open);
    lua_pushstring(state, library.name);
    lua_call(state, 1, 0);
  };
  if (RunProtectedInCallersEnv(L, open) == 0) return true;
  std::string failure = std::string("Could not open library '") + library.shown + "': " + ErrorText(L, -1);
  lua_pop(L, 1);  // before the report's events run, as everywhere else
  errors.Report(failure);
  return false;
}

}  // namespace

void OpenLibrary(ScriptState& context, Library library) {
  auto index = static_cast<std::size_t>(library);
  if (!context.ready() || index >= std::size(kLibraries)) return;
  PrecisionGuard guard;
  Open(context.state(), kLibraries[index], context.errors());
}

void OpenAllLibraries(ScriptState& context) {
  if (!context.ready()) return;
  PrecisionGuard guard;
  for (const LibraryEntry& library : kLibraries)
    if (!Open(context.state(), library, context.errors())) return;
}

}  // namespace zelk
