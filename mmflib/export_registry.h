#pragma once
// Host objects exported to Lua under script-visible IDs. Not owned: the
// registry keeps each address exactly as the host handed it over.
#include <cstdint>
#include <unordered_map>

namespace zelk {

struct HostObjectRecord;

class ExportRegistry {
 public:
  // False when the ID was never exported.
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

}  // namespace zelk
