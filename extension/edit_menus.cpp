/*
 * Turns flat tables of menu lines into the editor's popup menus, one table for each kind of entry.
 * BuildEditMenu walks the table of the kind into a MenuBuilder and copies the result to a popup.
 * On the way an item's handler is looked up in the registry for its code, and that code in the
 * info block for the menu id that becomes the command id. Entries must therefore be registered,
 * and the info block filled, before a menu is asked for.
 */
#include "extension/edit_menus.h"

#include <span>

#include "extension/handlers.h"

namespace zelk::extension {
namespace {

// One line of a menu table. Items name their entry by its handler, which
// the registry holds for it; the command id is that entry's menu id in the
// info block.
struct MenuLine {
  enum Op { kItem, kSeparator, kBegin, kEnd } op;
  const char* text;
  ActionHandler words = nullptr;  // a condition's or an action's
  // When set, it marks the line as an expression's; Shows then ignores words.
  ExpressionHandler expression = nullptr;
};

// The handler's type picks the overload, and with it the field the handler is stored in.
constexpr MenuLine Item(const char* text, ActionHandler entry) { return {MenuLine::kItem, text, entry}; }
constexpr MenuLine Item(const char* text, ExpressionHandler entry) {
  return {MenuLine::kItem, text, nullptr, entry};
}
constexpr MenuLine Begin(const char* title) { return {MenuLine::kBegin, title}; }
// A whole table line, unlike MenuLine::kSeparator, which is only its op.
constexpr MenuLine kSeparator{MenuLine::kSeparator, nullptr};
constexpr MenuLine kEnd{MenuLine::kEnd, nullptr};

// clang-format off
constexpr MenuLine kConditionMenu[] = {
  Item("On Error", OnErrorCondition),
  Item("On Function", OnFunctionCondition),
};

// The order here is for display alone: Run String Named stands third yet keeps code 27, its place
// in the registry. Indentation has no effect; each Begin needs its own kEnd.
constexpr MenuLine kActionMenu[] = {
  Item("Run File", RunSourceFileAction),
  Item("Run String", RunSourceStringAction),
  Item("Run String Named", RunSourceStringNamedAction),
  Item("Set Script Time Limit", SetScriptTimeLimitAction),
  kSeparator,
  Begin("Lua Functions"),
    Item("Push Numeric Parameter", PushNumericParameterAction),
    Item("Push String Parameter", PushStringParameterAction),
    Item("Push Boolean Parameter", PushBooleanParameterAction),
    kSeparator,
    Item("Call Lua Function", CallFunctionAction),
  kEnd,
  Begin("MMF Functions"),
    Item("Push Numeric Return Value", PushNumericReturnAction),
    Item("Push String Return Value", PushStringReturnAction),
    Item("Push Boolean Return Value", PushBooleanReturnAction),
    kSeparator,
    Item("Register MMF Function", RegisterFunctionAction),
  kEnd,
  kSeparator,
  Begin("Variables"),
    Item("Set Numeric Variable", SetNumericVariableAction),
    Item("Set String Variable", SetStringVariableAction),
    Item("Set Boolean Variable", SetBooleanVariableAction),
  kEnd,
  Begin("Local Storage"),
    Item("Set Local Value", SetLocalValueAction),
    Item("Set Local String", SetLocalStringAction),
  kEnd,
  kSeparator,
  Begin("Libraries"),
    Item("Open All Libraries", OpenAllLibrariesAction),
    kSeparator,
    Item("Open Base", OpenBaseAction),
    Item("Open 'package'", OpenPackageAction),
    Item("Open 'table'", OpenTableAction),
    Item("Open 'io'", OpenIoAction),
    Item("Open 'os'", OpenOsAction),
    Item("Open 'string'", OpenStringAction),
    Item("Open 'math'", OpenMathAction),
    Item("Open 'debug'", OpenDebugAction),
    Item("Open 'bit'", OpenBitAction),
  kEnd,
  Begin("MMF Interface"),
    Item("Export Object", ExportObjectAction),
  kEnd,
};

constexpr MenuLine kExpressionMenu[] = {
  Item("Get Error String", ErrorStringExpression),
  Item("Error Detail", ErrorDetailExpression),
  kSeparator,
  Begin("Lua Functions"),
    Item("Get Numeric Return", NumericReturnExpression),
    Item("Get String Return", StringReturnExpression),
    Item("Get Boolean Return", BooleanReturnExpression),
    kSeparator,
    Item("Get Return Count", ReturnCountExpression),
  kEnd,
  Begin("MMF Functions"),
    Item("Get Numeric Parameter", NumericParamExpression),
    Item("Get String Parameter", StringParamExpression),
    Item("Get Boolean Parameter", BooleanParamExpression),
    kSeparator,
    Item("Get Parameter Count", ParamCountExpression),
  kEnd,
  kSeparator,
  Begin("Variables"),
    Item("Get Numeric Variable", NumericVarExpression),
    Item("Get String Variable", StringVarExpression),
    Item("Get Boolean Variable", BooleanVarExpression),
  kEnd,
  Begin("Local Storage"),
    Item("Get Local Value", LocalValExpression),
    Item("Get Local String", LocalStrExpression),
  kEnd,
  kSeparator,
};
// clang-format on

std::span<const MenuLine> LinesOf(AceKind kind) {
  switch (kind) {
    case AceKind::kCondition: return kConditionMenu;
    case AceKind::kAction: return kActionMenu;
    // Stands for expressions, and would also catch any kind added to AceKind.
    default: return kExpressionMenu;
  }
}

// Both fields are compared because the line does not say whether its handler is a condition's or
// an action's. An item must name a handler, since a null one would equal a field left null.
bool Shows(const MenuLine& line, const AceDescriptor& entry) {
  return line.expression != nullptr ? entry.expression == line.expression
                                    : entry.condition == line.words || entry.action == line.words;
}

// An entry's code is its index in the registry; -1 when no entry is the line's.
std::int32_t CodeOf(AceKind kind, const MenuLine& line) {
  const std::vector<AceDescriptor*>& entries = AceRegistry::Get().List(kind);
  // The first match wins, so a handler registered twice shows under its lower code.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (Shows(line, *entries[i])) return static_cast<std::int32_t>(i);
  return -1;
}

// An entry that is not registered has no menu id, and no item.
void AddEntry(MenuBuilder& builder, AceKind kind, const MenuLine& line) {
  // For Run String Named the path is handler, code 27, info entry of action 27, menu id. An
  // unmatched handler gives -1, and the line is left out while its neighbours stay.
  const std::uint16_t* entry = FindInfoEntryBy(kind, info_entry::kCode, CodeOf(kind, line));
  if (entry != nullptr) builder.AddItem(entry[info_entry::kMenuId], line.text);
}

void Assemble(MenuBuilder& builder, AceKind kind) {
  for (const MenuLine& line : LinesOf(kind)) {
    switch (line.op) {
      case MenuLine::kItem: AddEntry(builder, kind, line); break;
      case MenuLine::kSeparator: builder.AddSeparator(); break;
      case MenuLine::kBegin: builder.BeginSubmenu(line.text); break;
      // Goes back to the enclosing level; without it the lines that follow would land inside the
      // submenu.
      case MenuLine::kEnd: builder.EndSubmenu(); break;
    }
  }
}

}  // namespace

// The assembled menu goes with the builder once it is copied.
OwnedMenu BuildEditMenu(AceKind kind) {
  // Exceptions thrown while building or copying pass to the caller; MenuOf in
  // extension/edittime.cpp turns the standard ones into a null menu.
  MenuBuilder builder;
  Assemble(builder, kind);
  return CopyToPopup(builder.root());
}

}  // namespace zelk::extension
