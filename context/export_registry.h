#pragma once
// Host objects exported to Lua under script-visible IDs. Not owned: the
// registry keeps each address exactly as the host handed it over.
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "context/script_context.h"
#include "host/host_records.h"

namespace zelk {

// Every mmf.Object call looks its ID up, so the map is a flat table probed
// in place: no node to chase and no division, as a hashed map would cost.
class ExportRegistry {
 public:
  // False when the ID is not bound.
  bool Find(std::int32_t id, HostObjectRecord** object) const {
    if (slots_.empty()) return false;
    for (std::size_t i = Home(id);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.bound) return false;
      if (slot.id == id) {
        *object = slot.object;
        return true;
      }
    }
  }
  // Adds the entry when the ID is absent; a bound ID keeps its object.
  void Bind(std::int32_t id, HostObjectRecord* object);
  // Unbinds every ID bound to the record.
  void Forget(const HostObjectRecord* object);

 private:
  struct Slot {
    std::int32_t id = 0;
    HostObjectRecord* object = nullptr;
    bool bound = false;
  };

  // Fibonacci hashing: the top bits of the product spread nearby IDs apart.
  std::size_t Home(std::int32_t id) const {
    return (static_cast<std::uint32_t>(id) * 0x9E3779B9u) >> shift_;
  }
  void Insert(std::int32_t id, HostObjectRecord* object);
  void Rebuild(std::size_t capacity);
  // Empties the slot, keeping every probe run that passed through it whole.
  void Erase(std::size_t slot);

  std::vector<Slot> slots_;  // a power of two in size, at most half bound
  std::size_t bound_ = 0;
  unsigned shift_ = 32;
};

// "Export Object" on the context of the instance that runs it.
void ExportObject(ScriptContext& context, std::int32_t id, HostObjectRecord* object);
// The host reports the record destroyed: IDs bound to it become unbound.
void ForgetObject(ScriptContext& context, const HostObjectRecord* object);

// Raises "No object with ID N" in the calling state.
[[noreturn]] void RaiseNoObject(lua_State* caller, std::int32_t id);

// The pointer bound to the ID, maybe null; raises "No object with ID N" in
// the calling state when the ID is not bound.
inline HostObjectRecord* GetExportedObject(ScriptContext& context, lua_State* caller, std::int32_t id) {
  HostObjectRecord* object = nullptr;
  if (!context.ready() || !context.exports().Find(id, &object)) RaiseNoObject(caller, id);
  return object;
}

}  // namespace zelk
