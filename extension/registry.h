#pragma once
// The conditions, actions and expressions, in index order, and what the host
// is handed from them: info blocks, jump tables and counts.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/codes.h"
#include "host/run_object.h"

namespace zelk::extension {

// The host's words, in which every handler and table speaks.
using host::HostWord;
using host::RunObject;

using ConditionHandler = HostWord(ZELK_CALL*)(RunObject* object, HostWord word1, HostWord word2);
using ActionHandler = HostWord(ZELK_CALL*)(RunObject* object, HostWord word1, HostWord word2);
using ExpressionHandler = HostWord(ZELK_CALL*)(RunObject* object, HostWord word);

struct ParamSpec {
  std::uint16_t type;
  const char* title;
};

struct ParamList {
  std::vector<std::uint16_t> types;
  std::vector<const char*> titles;
};

ParamList MakeParams(std::initializer_list<ParamSpec> params);

struct AceDescriptor {
  std::vector<std::uint16_t> paramTypes;
  std::vector<const char*> paramTitles;
  ConditionHandler condition = nullptr;
  ActionHandler action = nullptr;
  ExpressionHandler expression = nullptr;
  const char* displayText = nullptr;
  std::uint16_t flags = 0;

  std::size_t ParamCount() const { return paramTypes.size(); }
};

void RegisterCondition(AceDescriptor& d, ConditionHandler h, std::uint16_t flags, const char* text, ParamList params);
void RegisterAction(AceDescriptor& d, ActionHandler h, std::uint16_t flags, const char* text, ParamList params);
void RegisterExpression(AceDescriptor& d, ExpressionHandler h, std::uint16_t flags, const char* text, ParamList params);

enum class AceKind { kCondition, kAction, kExpression };

struct AceRegistry {
  static AceRegistry& Get();

  std::vector<AceDescriptor*> conditions;
  std::vector<AceDescriptor*> actions;
  std::vector<AceDescriptor*> expressions;

  const std::vector<AceDescriptor*>& List(AceKind kind) const;
};

// An info entry, in 16-bit words: the menu id, the string id, the code, the
// flags, the parameter count n, then n type codes and n title ids (0 on
// expressions).
namespace info_entry {
constexpr std::size_t kMenuId = 0;
constexpr std::size_t kStringId = 1;
constexpr std::size_t kCode = 2;
constexpr std::size_t kFlags = 3;
constexpr std::size_t kParamCount = 4;
constexpr std::size_t kParamTypes = 5;
constexpr std::size_t TitleId(std::size_t n, std::size_t k) { return kParamTypes + n + k; }
constexpr std::size_t Words(std::size_t n) { return kParamTypes + 2 * n; }
}  // namespace info_entry

// Built once at process attach from the registry, and never released: the
// host may hold their addresses until the process ends.
struct HostTables {
  const std::uint16_t* infoBlock[3] = {};
  std::size_t infoWords[3] = {};
  const void* const* jumpTable[3] = {};
};

// False, with no table built, when memory ran out: the library's load then fails.
bool BuildHostTables();
const HostTables& Tables();

std::uint16_t IdBase(AceKind kind);
// The first info entry of the kind whose word `field` holds `value`, walking
// at most the registry's count of entries; null when none does.
const std::uint16_t* FindInfoEntryBy(AceKind kind, std::size_t field, std::int32_t value);
// The address of the code word of the entry with that code in the kind's
// info block, or null for a code that was never registered.
const std::uint16_t* FindInfoEntry(AceKind kind, std::int32_t code);

}  // namespace zelk::extension
