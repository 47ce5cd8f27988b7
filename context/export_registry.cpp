#include "context/export_registry.h"

#include <bit>
#include <cstdlib>

namespace zelk {
namespace {

constexpr std::size_t kFirstCapacity = 8;

}  // namespace

void ExportRegistry::Bind(std::int32_t id, HostObjectRecord* object) {
  HostObjectRecord* bound = nullptr;
  if (Find(id, &bound)) return;
  if (2 * (bound_ + 1) > slots_.size()) Rebuild(slots_.empty() ? kFirstCapacity : 2 * slots_.size());
  Insert(id, object);
}

// In place, as the host's notice must not fail: each slot of the record is
// emptied, and a slot that emptying puts between a later entry and its home
// takes that entry.
void ExportRegistry::Forget(const HostObjectRecord* object) {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    while (slots_[i].bound && slots_[i].object == object) Erase(i);
}

void ExportRegistry::Erase(std::size_t hole) {
  const std::size_t mask = slots_.size() - 1;
  slots_[hole].bound = false;
  --bound_;
  for (std::size_t i = (hole + 1) & mask; slots_[i].bound; i = (i + 1) & mask) {
    // The entry at i may fill the hole when its home is not after the hole.
    if (((i - Home(slots_[i].id)) & mask) < ((i - hole) & mask)) continue;
    slots_[hole] = slots_[i];
    slots_[i].bound = false;
    hole = i;
  }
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
