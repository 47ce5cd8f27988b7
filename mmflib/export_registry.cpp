#include "mmflib/export_registry.h"

#include "context/script_context.h"
#include "mmflib/host_object_record.h"
#include "mmflib/mmf_functions.h"

namespace zelk {
namespace {

// A record the host has destroyed counts as no object at all. The host is
// asked through the current instance; with none alive there is no host to
// ask, and the record is taken as handed over.
bool Gone(HostObjectRecord* object) {
  if (object == nullptr) return false;
  host::RunObject* current = ErrorRecord::Get().currentInstance();
  if (current == nullptr || host::ReaderOf(current) == nullptr) return false;
  return !ObjectAlive(host::ReaderOf(current)->object, object);
}

}  // namespace

// First export wins, unless its object is gone: then the ID follows the new one.
void ScriptContext::ExportObject(std::int32_t id, HostObjectRecord* object) {
  if (!ready_) return;
  HostObjectRecord* bound = nullptr;
  if (exports_->Find(id, &bound) && !Gone(bound)) return;
  exports_->Bind(id, object);
}

HostObjectRecord* ScriptContext::GetExportedObject(lua_State* caller, std::int32_t id) {
  HostObjectRecord* object = nullptr;
  if (!ready_ || !exports_->Find(id, &object) || Gone(object)) {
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
