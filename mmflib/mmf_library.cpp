#include "mmflib/mmf_library.h"

#include "context/lua_arguments.h"
#include "context/protected_call.h"
#include "host/run_object.h"
#include "mmflib/export_registry.h"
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

void MmfLibrary::Install() {
  lua_createtable(L_, 0, 5);
  lua_pushvalue(L_, -1);
  lua_setfield(L_, LUA_GLOBALSINDEX, "mmf");
  SetFunctions(L_, GlobalFunctions());
  AddTable(L_, "LocalStore", LocalStoreFunctions());
  AddTable(L_, "CollisionMask", CollisionMaskFunctions());
  AddTable(L_, "Object", ObjectFunctions());
  lua_pop(L_, 1);
}

void CheckArgumentCount(lua_State* L, int count) {
  if (lua_gettop(L) != count) RaiseMessage(L, "Invalid parameter count");
}

// Without a ready context there is no registry, no store and no run header
// to use: the instance's creation failed, or no instance is alive.
CurrentInstance RequireCurrentInstance(lua_State* L) {
  ScriptContext* context = host::CurrentContext();
  if (context == nullptr) RaiseMessage(L, "No current instance");
  return {*context, host::ObjectRecordOf(ErrorRecord::Get().currentInstance())};
}

HostObjectRecord* ResolveObjectArgument(lua_State* L, int count) {
  CheckArgumentCount(L, count);
  CurrentInstance current = RequireCurrentInstance(L);
  return GetExportedObject(current.context, L, IntegerArgument(L, 1));
}

}  // namespace zelk
