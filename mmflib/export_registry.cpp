#include "mmflib/export_registry.h"

namespace zelk {

// The first export of an ID holds until the host reports its object destroyed.
void ExportObject(ScriptContext& context, std::int32_t id, HostObjectRecord* object) {
  if (context.ready()) context.exports().Bind(id, object);
}

void ForgetObject(ScriptContext& context, const HostObjectRecord* object) {
  if (context.ready()) context.exports().Forget(object);
}

HostObjectRecord* GetExportedObject(ScriptContext& context, lua_State* caller, std::int32_t id) {
  HostObjectRecord* object = nullptr;
  if (!context.ready() || !context.exports().Find(id, &object)) {
    lua_pushfstring(caller, "No object with ID %d", static_cast<int>(id));
    lua_error(caller);
  }
  return object;
}

}  // namespace zelk
