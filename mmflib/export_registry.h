#pragma once
// Host objects exported to Lua under script-visible IDs. Not owned.
#include <cstdint>
#include <unordered_map>

namespace zelk {

struct HostObjectRecord;

class ExportRegistry {
 public:
  // First export of an ID wins.
  void Add(std::int32_t id, HostObjectRecord* object) { objects_.try_emplace(id, object); }
  // Null result and false when the ID was never exported.
  bool Find(std::int32_t id, HostObjectRecord** object) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) return false;
    *object = it->second;
    return true;
  }

 private:
  std::unordered_map<std::int32_t, HostObjectRecord*> objects_;
};

}  // namespace zelk
