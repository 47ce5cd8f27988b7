#include "context/libraries.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "lua/lua_work.h"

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

// As luaL_openlibs opens each member of its set: the opener called with its
// name, in the environment the state's own thread has, where the functions
// it makes take theirs.
struct OpenWork {
  static constexpr LuaCollect kCollect = LuaCollect::kNone;
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kOneLevel;
  std::size_t room = 2;
  const LibraryEntry& library;
  std::string failure{};

  int Prelude(lua_State* L) {
    lua_pushcfunction(L, library.open);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfenv(L, -2);
    lua_pushstring(L, library.name);
    return 1;
  }
  void Collect(lua_State*, int) {}
  void Fail(lua_State* L, const LuaFailure& failed) {
    std::string reason = failed.status == LuaFailure::kNoRoom ? kStackFailure : ErrorText(L, -1);
    failure = std::string("Could not open library '") + library.shown + "': " + reason;
  }
  void Report() {
    if (!failure.empty()) ErrorRecord::Get().Report(failure);
  }
};

bool Open(ScriptState& context, const LibraryEntry& library) {
  OpenWork work{2, library};
  RunLuaWork(context.state(), context.hostControlWord(), work);
  return work.failure.empty();
}

}  // namespace

void OpenLibrary(ScriptState& context, Library library) {
  auto index = static_cast<std::size_t>(library);
  if (!context.ready() || index >= std::size(kLibraries)) return;
  Open(context, kLibraries[index]);
}

void OpenAllLibraries(ScriptState& context) {
  if (!context.ready()) return;
  for (const LibraryEntry& library : kLibraries)
    if (!Open(context, library)) return;
}

}  // namespace zelk
