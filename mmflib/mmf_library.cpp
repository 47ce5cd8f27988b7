/*
 * Creates the global mmf table and fills it from the function lists of the other mmflib sources.
 * InstallMmf puts the global functions into mmf itself, then adds one nested table for each entry
 * of kTables. That same array is handed out by MmfTables, so what is described and what is
 * installed cannot differ.
 */
#include "mmflib/mmf_library.h"

#include <iterator>

#include "mmflib/mmf_functions.h"

namespace zelk {
namespace {

void SetFunctions(lua_State* L, std::span<const MmfFunction> functions) {
  for (const MmfFunction& f : functions) {
    lua_pushcclosure(L, f.function, 0);
    lua_setfield(L, -2, f.name);
  }
}

// [.. mmf] -> [.. mmf], with mmf[name] a new table of `functions`.
void AddTable(lua_State* L, const char* name, std::span<const MmfFunction> functions) {
  // The size is a hint that lets Lua allocate the hash part once.
  lua_createtable(L, 0, static_cast<int>(functions.size()));
  SetFunctions(L, functions);
  lua_setfield(L, -2, name);
}

constexpr MmfTable kTables[] = {
    {"LocalStore", LocalStoreFunctions,
     "The two stores, numbers and strings by an unsigned 32-bit ID, that the event sheet and Lua share."},
    {"CollisionMask", CollisionMaskFunctions,
     "Questions to the host's collision mask, the solid parts of the frame's background."},
    {"Object", ObjectFunctions,
     "The frame's objects that \"Export Object\" made reachable, each function taking the object's ID first."},
};

}  // namespace

std::span<const MmfTable> MmfTables() { return kTables; }

void InstallMmf(lua_State* L) {
  lua_createtable(L, 0, static_cast<int>(GlobalFunctions().size() + std::size(kTables)));
  // lua_setfield pops the value it stores, so a second reference stays on the stack to be filled.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, "mmf");
  SetFunctions(L, GlobalFunctions());
  for (const MmfTable& table : kTables) AddTable(L, table.name, table.functions());
  lua_pop(L, 1);
}

}  // namespace zelk
