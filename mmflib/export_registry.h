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
  // Binds the ID afresh, whatever it held; whether it may is the caller's rule.
  void Bind(std::int32_t id, HostObjectRecord* object) { objects_.insert_or_assign(id, object); }

 private:
  std::unordered_map<std::int32_t, HostObjectRecord*> objects_;
};

}  // namespace zelk
