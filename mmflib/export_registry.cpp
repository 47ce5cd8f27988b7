/*
 * Binds script-visible IDs to host objects in an open-addressed table with linear probing, and
 * offers this to the rest of the program through a context. A context that is not ready is left
 * untouched.
 */
#include "mmflib/export_registry.h"

#include <bit>
#include <cstdlib>

namespace zelk {
namespace {

constexpr std::size_t kFirstCapacity = 8;

}  // namespace

void ExportRegistry::Bind(std::int32_t id, HostObjectRecord* object) {
  HostObjectRecord* bound = nullptr;
  if (Find(id, &bound)) return;
  // Grows before the table is more than half full: 8 slots take four entries, and the fifth (2 * 5
  // > 8) doubles them. The free slots left over are what ends the probing in Insert.
  if (2 * (bound_ + 1) > slots_.size()) Rebuild(slots_.empty() ? kFirstCapacity : 2 * slots_.size());
  Insert(id, object);
}

// Reinserts the survivors instead of emptying single slots, since a gap would break the run that
// colliding IDs were placed in.
void ExportRegistry::Forget(const HostObjectRecord* object) {
  std::vector<Slot> old;
  old.swap(slots_);
  std::size_t capacity = old.size();
  slots_.assign(capacity, Slot{});
  bound_ = 0;
  for (const Slot& slot : old)
    if (slot.bound && slot.object != object) Insert(slot.id, slot.object);
}

void ExportRegistry::Insert(std::int32_t id, HostObjectRecord* object) {
  std::size_t i = Home(id);
  while (slots_[i].bound) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = {id, object, true};
  ++bound_;
}

void ExportRegistry::Rebuild(std::size_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(slots_);
  // The capacity must be a power of two, for this shift and for the mask in Insert: 8 gives 32 - 3
  // = 29.
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(capacity));
  bound_ = 0;
  for (const Slot& slot : old)
    if (slot.bound) Insert(slot.id, slot.object);
}

// The first export of an ID holds until the host reports its object destroyed.
void ExportObject(ScriptContext& context, std::int32_t id, HostObjectRecord* object) {
  if (context.ready()) context.exports().Bind(id, object);
}

void ForgetObject(ScriptContext& context, const HostObjectRecord* object) {
  if (context.ready()) context.exports().Forget(object);
}

void RaiseNoObject(lua_State* caller, std::int32_t id) {
  lua_pushfstring(caller, "No object with ID %d", static_cast<int>(id));
  lua_error(caller);
  std::abort();  // lua_error never returns
}

}  // namespace zelk
