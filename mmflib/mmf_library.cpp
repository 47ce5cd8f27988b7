#include "mmflib/mmf_library.h"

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
  lua_createtable(L, 0, static_cast<int>(functions.size()));
  SetFunctions(L, functions);
  lua_setfield(L, -2, name);
}

}  // namespace

void InstallMmf(lua_State* L) {
  lua_createtable(L, 0, 5);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, "mmf");
  SetFunctions(L, GlobalFunctions());
  AddTable(L, "LocalStore", LocalStoreFunctions());
  AddTable(L, "CollisionMask", CollisionMaskFunctions());
  AddTable(L, "Object", ObjectFunctions());
  lua_pop(L, 1);
}

}  // namespace zelk
