/*
 * Collects descriptors into one list per kind and turns these lists into the flat arrays the host
 * reads. Registration fills a descriptor and appends its address; BuildHostTables then lays out an
 * info block and a jump table for each kind and publishes them together, after which the Find
 * functions can search them. A descriptor's position in its list is its code and its index in the
 * jump table, so the order of registration fixes both.
 */
#include "extension/registry.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace zelk::extension {
namespace {

// Holds null pointers until BuildHostTables succeeds.
HostTables tables;

// The registry keeps the address of d, not a copy, so d must outlive it and stay where it is.
// Registering d twice would list it under two codes.
void Register(AceDescriptor& d, AceKind kind, std::uint16_t flags, const char* text, ParamList params) {
  d.paramTypes = std::move(params.types);
  d.paramTitles = std::move(params.titles);
  d.displayText = text;
  d.flags = flags;
  AceRegistry& registry = AceRegistry::Get();
  switch (kind) {
    case AceKind::kCondition: registry.conditions.push_back(&d); break;
    case AceKind::kAction: registry.actions.push_back(&d); break;
    case AceKind::kExpression: registry.expressions.push_back(&d); break;
  }
}

// Laid out as info_entry says, entry after entry.
std::vector<std::uint16_t> InfoWords(AceKind kind) {
  // For example, a condition at index 3 with two parameters gets the id base + 30 and title ids
  // base + 31 and base + 32, in 5 + 2 * 2 = 9 words.
  std::vector<std::uint16_t> words;
  const auto& list = AceRegistry::Get().List(kind);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const AceDescriptor& d = *list[i];
    // Ids step by ten, which leaves room for nine title ids before the next entry's own id.
    auto id = static_cast<std::uint16_t>(IdBase(kind) + 10 * i);
    words.insert(words.end(), {id, id, static_cast<std::uint16_t>(i), d.flags,
                               static_cast<std::uint16_t>(d.ParamCount())});
    words.insert(words.end(), d.paramTypes.begin(), d.paramTypes.end());
    for (std::size_t k = 0; k < d.ParamCount(); ++k)
      words.push_back(kind == AceKind::kExpression ? 0 : static_cast<std::uint16_t>(id + 1 + k));
  }
  return words;
}

const void* HandlerOf(const AceDescriptor& d, AceKind kind) {
  switch (kind) {
    case AceKind::kCondition: return reinterpret_cast<const void*>(d.condition);
    case AceKind::kAction: return reinterpret_cast<const void*>(d.action);
    case AceKind::kExpression: return reinterpret_cast<const void*>(d.expression);
  }
  return nullptr;
}

}  // namespace

ParamList MakeParams(std::initializer_list<ParamSpec> params) {
  ParamList list;
  for (const ParamSpec& p : params) {
    list.types.push_back(p.type);
    list.titles.push_back(p.title);
  }
  return list;
}

void RegisterCondition(AceDescriptor& d, ConditionHandler h, std::uint16_t flags, const char* text, ParamList params) {
  d.condition = h;
  Register(d, AceKind::kCondition, flags, text, std::move(params));
}

void RegisterAction(AceDescriptor& d, ActionHandler h, std::uint16_t flags, const char* text, ParamList params) {
  d.action = h;
  Register(d, AceKind::kAction, flags, text, std::move(params));
}

void RegisterExpression(AceDescriptor& d, ExpressionHandler h, std::uint16_t flags, const char* text, ParamList params) {
  d.expression = h;
  Register(d, AceKind::kExpression, flags, text, std::move(params));
}

AceRegistry& AceRegistry::Get() {
  // Made on first use, so registrations during static initialisation find it ready whatever order
  // the source files are initialised in.
  static AceRegistry registry;
  return registry;
}

const std::vector<AceDescriptor*>& AceRegistry::List(AceKind kind) const {
  switch (kind) {
    case AceKind::kCondition: return conditions;
    case AceKind::kAction: return actions;
    default: return expressions;
  }
}

std::uint16_t IdBase(AceKind kind) {
  switch (kind) {
    case AceKind::kCondition: return host::kConditionIdBase;
    case AceKind::kAction: return host::kActionIdBase;
    default: return host::kExpressionIdBase;
  }
}

// All or nothing: the host gets no counts for tables it cannot have.
bool BuildHostTables() {
  HostTables built;
  try {
    for (AceKind kind : {AceKind::kCondition, AceKind::kAction, AceKind::kExpression}) {
      auto k = static_cast<int>(kind);
      std::vector<std::uint16_t> words = InfoWords(kind);
      // A kind with no entries still gets one zeroed word.
      auto block = std::make_unique<std::uint16_t[]>(words.empty() ? 1 : words.size());
      std::copy(words.begin(), words.end(), block.get());
      const auto& list = AceRegistry::Get().List(kind);
      // One slot more than there are handlers, for the closing null: three handlers take four
      // slots.
      auto jump = std::make_unique<const void*[]>(list.size() + 1);
      for (std::size_t i = 0; i < list.size(); ++i) jump[i] = HandlerOf(*list[i], kind);
      jump[list.size()] = nullptr;
      // Ownership passes to built only once both arrays exist, and nothing from here to the end of
      // the pass can throw, so each array has one owner at any time.
      built.infoBlock[k] = block.release();
      built.infoWords[k] = words.size();
      built.jumpTable[k] = jump.release();
    }
  } catch (const std::exception&) {
    // Kinds the loop did not reach are still null, which delete[] accepts.
    for (int k = 0; k < 3; ++k) {
      delete[] built.infoBlock[k];
      delete[] built.jumpTable[k];
    }
    return false;
  }
  // Published last, so a failed build leaves the earlier tables untouched.
  tables = built;
  return true;
}

const HostTables& Tables() { return tables; }

const std::uint16_t* FindInfoEntryBy(AceKind kind, std::size_t field, std::int32_t value) {
  const std::uint16_t* entry = tables.infoBlock[static_cast<int>(kind)];
  if (entry == nullptr) return nullptr;
  // This is the registry's present count, not the one at build time, so nothing may be registered
  // after the build, or the walk would run past the block.
  std::size_t count = AceRegistry::Get().List(kind).size();
  // Entries vary in length, so each one's parameter count gives the step to the next: 5 words
  // without parameters, 9 with two.
  for (std::size_t i = 0; i < count; ++i, entry += info_entry::Words(entry[info_entry::kParamCount]))
    if (entry[field] == value) return entry;
  return nullptr;
}

const std::uint16_t* FindInfoEntry(AceKind kind, std::int32_t code) {
  const std::uint16_t* entry = FindInfoEntryBy(kind, info_entry::kCode, code);
  // Points into the entry, not at its start: the flags follow at offset 1 and the parameter count
  // at offset 2.
  return entry != nullptr ? entry + info_entry::kCode : nullptr;
}

}  // namespace zelk::extension
