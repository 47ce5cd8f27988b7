#include "context/libraries.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "lua/lua_work.h"

// LuaBitOp's header declares its opener without C linkage.
extern "C" {
#include <lua-bitop.h>
}

namespace zelk {
namespace {

// io's closer, but the process's standard files stay open, as io's own
// standard files do.
int CloseUnlessStandard(lua_State* L) {
  auto** file = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  if (*file == stdin || *file == stdout || *file == stderr) {
    lua_pushnil(L);
    lua_pushliteral(L, "cannot close standard file");
    return 2;
  }
  const bool closed = std::fclose(*file) == 0;
  *file = nullptr;
  if (closed) {
    lua_pushboolean(L, 1);
    return 1;
  }
  const int error = errno;
  lua_pushnil(L);
  lua_pushstring(L, std::strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

// luaopen_io. Out of memory while it makes a standard file, the file may be
// left in the environment of io's own functions, whose closer would close
// the process's stdin or stdout once the file is collected. After a failure
// that closer gives way to one made beforehand: nothing is allocated then.
int OpenIo(lua_State* L) {
  luaL_checkstack(L, 6, nullptr);
  lua_pushcfunction(L, CloseUnlessStandard);
  lua_pushcfunction(L, luaopen_io);
  lua_pushvalue(L, 1);
  if (lua_pcall(L, 1, 0, 0) == 0) return 0;
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(L, -1)) lua_getfield(L, -1, LUA_IOLIBNAME);
  if (lua_istable(L, -1)) lua_getfield(L, -1, "close");
  if (lua_iscfunction(L, -1)) {
    lua_getfenv(L, -1);
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "__close");
  }
  lua_settop(L, 3);  // the opening's error
  return lua_error(L);
}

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
    {Library::kIo, LUA_IOLIBNAME, LUA_IOLIBNAME, OpenIo},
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

bool Open(ScriptContext& context, const LibraryEntry& library) {
  OpenWork work{2, library};
  RunLuaWork(context.state(), context.hostControlWord(), work);
  return work.failure.empty();
}

}  // namespace

void OpenLibrary(ScriptContext& context, Library library) {
  auto index = static_cast<std::size_t>(library);
  if (!context.ready() || index >= std::size(kLibraries)) return;
  Open(context, kLibraries[index]);
}

void OpenAllLibraries(ScriptContext& context) {
  if (!context.ready()) return;
  for (const LibraryEntry& library : kLibraries)
    if (!Open(context, library)) return;
}

}  // namespace zelk
