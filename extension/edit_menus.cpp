#include "extension/edit_menus.h"

#include <span>

namespace zelk::host {
namespace {

// One line of a menu table. Items name their entry by index; the command id
// is that entry's menu id in the info block.
struct MenuLine {
  enum Op { kItem, kSeparator, kBegin, kEnd } op;
  const char* text;
  int entry;
};

constexpr MenuLine Item(const char* text, int entry) { return {MenuLine::kItem, text, entry}; }
constexpr MenuLine Begin(const char* title) { return {MenuLine::kBegin, title, -1}; }
constexpr MenuLine kSeparator{MenuLine::kSeparator, nullptr, -1};
constexpr MenuLine kEnd{MenuLine::kEnd, nullptr, -1};

// clang-format off
constexpr MenuLine kConditionMenu[] = {
  Item("On Error", 0),
  Item("On Function", 1),
};

constexpr MenuLine kActionMenu[] = {
  Item("Run File", 0),
  Item("Run String", 1),
  kSeparator,
  Begin("Lua Functions"),
    Item("Push Numeric Parameter", 2),
    Item("Push String Parameter", 3),
    Item("Push Boolean Parameter", 4),
    kSeparator,
    Item("Call Lua Function", 5),
  kEnd,
  Begin("MMF Functions"),
    Item("Push Numeric Return Value", 6),
    Item("Push String Return Value", 7),
    Item("Push Boolean Return Value", 8),
    kSeparator,
    Item("Register MMF Function", 19),
  kEnd,
  kSeparator,
  Begin("Variables"),
    Item("Set Numeric Variable", 20),
    Item("Set String Variable", 21),
    Item("Set Boolean Variable", 22),
  kEnd,
  Begin("Local Storage"),
    Item("Set Local Value", 24),
    Item("Set Local String", 25),
  kEnd,
  kSeparator,
  Begin("Libraries"),
    Item("Open All Libraries", 9),
    kSeparator,
    Item("Open Base", 10),
    Item("Open 'package'", 11),
    Item("Open 'table'", 12),
    Item("Open 'io'", 13),
    Item("Open 'os'", 14),
    Item("Open 'string'", 15),
    Item("Open 'math'", 16),
    Item("Open 'debug'", 17),
    Item("Open 'bit'", 18),
  kEnd,
  Begin("MMF Interface"),
    Item("Export Object", 23),
  kEnd,
};

constexpr MenuLine kExpressionMenu[] = {
  Item("Get Error String", 0),
  Item("Error Detail", 14),
  kSeparator,
  Begin("Lua Functions"),
    Item("Get Numeric Return", 1),
    Item("Get String Return", 2),
    Item("Get Boolean Return", 3),
    kSeparator,
    Item("Get Return Count", 4),
  kEnd,
  Begin("MMF Functions"),
    Item("Get Numeric Parameter", 5),
    Item("Get String Parameter", 6),
    Item("Get Boolean Parameter", 7),
    kSeparator,
    Item("Get Parameter Count", 8),
  kEnd,
  kSeparator,
  Begin("Variables"),
    Item("Get Numeric Variable", 9),
    Item("Get String Variable", 10),
    Item("Get Boolean Variable", 11),
  kEnd,
  Begin("Local Storage"),
    Item("Get Local Value", 12),
    Item("Get Local String", 13),
  kEnd,
  kSeparator,
};
// clang-format on

std::span<const MenuLine> LinesOf(AceKind kind) {
  switch (kind) {
    case AceKind::kCondition: return kConditionMenu;
    case AceKind::kAction: return kActionMenu;
    default: return kExpressionMenu;
  }
}

// An entry that is not registered has no menu id, and no item.
void AddEntry(MenuBuilder& builder, AceKind kind, const MenuLine& line) {
  const std::uint16_t* code = FindInfoEntry(kind, line.entry);
  if (code != nullptr) builder.AddItem(code[-2], line.text);
}

void Assemble(MenuBuilder& builder, AceKind kind) {
  for (const MenuLine& line : LinesOf(kind)) {
    switch (line.op) {
      case MenuLine::kItem: AddEntry(builder, kind, line); break;
      case MenuLine::kSeparator: builder.AddSeparator(); break;
      case MenuLine::kBegin: builder.BeginSubmenu(line.text); break;
      case MenuLine::kEnd: builder.EndSubmenu(); break;
    }
  }
}

}  // namespace

// The assembled menu goes with the builder once it is copied.
OwnedMenu BuildEditMenu(AceKind kind) {
  MenuBuilder builder;
  Assemble(builder, kind);
  return CopyToPopup(builder.root());
}

}  // namespace zelk::host
