#pragma once
// Host objects exported to Lua under script-visible IDs. Not owned: the
// registry keeps each address exactly as the host handed it over.
#include <cstdint>
#include <unordered_map>

#include <lua.hpp>

#include "context/script_context.h"
#include "host/host_records.h"

namespace zelk {

class ExportRegistry {
 public:
  // False when the ID is not bound.
  bool Find(std::int32_t id, HostObjectRecord** object) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) return false;
    *object = it->second;
    return true;
  }
  // Adds the entry when the ID is absent; a bound ID keeps its object.
  void Bind(std::int32_t id, HostObjectRecord* object) { objects_.try_emplace(id, object); }
  // Unbinds every ID bound to the record.
  void Forget(const HostObjectRecord* object) {
    std::erase_if(objects_, [object](const auto& entry) { return entry.second == object; });
  }

 private:
  std::unordered_map<std::int32_t, HostObjectRecord*> objects_;
};

// "Export Object" on the context of the instance that runs it.
void ExportObject(ScriptContext& context, std::int32_t id, HostObjectRecord* object);
// The host reports the record destroyed: IDs bound to it become unbound.
void ForgetObject(ScriptContext& context, const HostObjectRecord* object);
// The pointer bound to the ID, maybe null; raises "No object with ID N" in
// the calling state when the ID is not bound.
HostObjectRecord* GetExportedObject(ScriptContext& context, lua_State* caller, std::int32_t id);

}  // namespace zelk
