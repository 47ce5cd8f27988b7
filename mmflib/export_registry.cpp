#include "mmflib/export_registry.h"

#include "context/script_context.h"
#include "mmflib/mmf_functions.h"

namespace zelk {

// The first export of an ID holds until the host reports its object destroyed.
void ScriptContext::ExportObject(std::int32_t id, HostObjectRecord* object) {
  if (ready_) exports_->Bind(id, object);
}

void ScriptContext::ForgetObject(const HostObjectRecord* object) {
  if (ready_) exports_->Forget(object);
}

HostObjectRecord* ScriptContext::GetExportedObject(lua_State* caller, std::int32_t id) {
  HostObjectRecord* object = nullptr;
  if (!ready_ || !exports_->Find(id, &object)) {
    lua_pushfstring(caller, "No object with ID %d", static_cast<int>(id));
    lua_error(caller);
  }
  return object;
}

HostObjectRecord* ResolveObjectArgument(lua_State* L, int count) {
  CheckArgumentCount(L, count);
  CurrentInstance current = RequireCurrentInstance(L);
  auto id = static_cast<std::int32_t>(lua_tointeger(L, 1));
  return current.context.GetExportedObject(L, id);
}

}  // namespace zelk
