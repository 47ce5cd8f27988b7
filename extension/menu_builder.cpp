#include "extension/menu_builder.h"

namespace zelk::extension {
namespace {

// What of an item's state a copy keeps; the rest is the menu's own business.
constexpr UINT kCopiedState = MF_GRAYED | MF_DISABLED | MF_CHECKED;
constexpr UINT kNoItem = static_cast<UINT>(-1);

UINT_PTR AsPopup(HMENU menu) { return reinterpret_cast<UINT_PTR>(menu); }

std::string ItemText(HMENU menu, int pos) {
  const auto item = static_cast<UINT>(pos);
  const int length = GetMenuStringA(menu, item, nullptr, 0, MF_BYPOSITION);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = GetMenuStringA(menu, item, text.data(), length + 1, MF_BYPOSITION);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

void CopyItems(HMENU from, HMENU to);

// A popup item's state carries its submenu's item count in the high byte,
// which can hold the separator bit: so submenus are recognised first.
void CopyItem(HMENU from, int pos, HMENU to) {
  const std::string text = ItemText(from, pos);
  if (HMENU submenu = GetSubMenu(from, pos)) {
    OwnedMenu copy(CreatePopupMenu());
    if (!copy) return;
    CopyItems(submenu, copy.get());
    if (AppendMenuA(to, MF_POPUP, AsPopup(copy.get()), text.c_str())) copy.release();
    return;
  }
  const UINT state = GetMenuState(from, static_cast<UINT>(pos), MF_BYPOSITION);
  if (state == kNoItem) return;
  if ((state & MF_SEPARATOR) != 0) {
    AppendMenuA(to, MF_SEPARATOR, 0, nullptr);
  } else {
    AppendMenuA(to, MF_STRING | (state & kCopiedState), GetMenuItemID(from, pos), text.c_str());
  }
}

void CopyItems(HMENU from, HMENU to) {
  const int count = GetMenuItemCount(from);
  for (int pos = 0; pos < count; ++pos) CopyItem(from, pos, to);
}

}  // namespace

// A menu that could not be made stays on the stack as null, so that begins
// and ends still pair up; its items are dropped.
MenuBuilder::MenuBuilder() { Push(CreateMenu()); }

// Open submenus belong to no menu yet, so each goes on its own.
MenuBuilder::~MenuBuilder() {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (*it != nullptr) DestroyMenu(*it);
}

void MenuBuilder::Push(HMENU created) {
  OwnedMenu menu(created);
  open_.push_back(menu.get());
  menu.release();
}

void MenuBuilder::AddItem(UINT id, const char* text) {
  if (HMENU menu = Innermost()) AppendMenuA(menu, MF_STRING, id, text);
}

void MenuBuilder::AddSeparator() {
  if (HMENU menu = Innermost()) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
}

void MenuBuilder::BeginSubmenu(const char* title) {
  titles_.emplace_back(title);
  Push(CreatePopupMenu());
}

void MenuBuilder::EndSubmenu() {
  if (open_.size() < 2) return;  // the root stays open
  OwnedMenu submenu(open_.back());
  open_.pop_back();
  const std::string title = std::move(titles_.back());
  titles_.pop_back();
  HMENU parent = Innermost();
  if (submenu && parent != nullptr && AppendMenuA(parent, MF_POPUP, AsPopup(submenu.get()), title.c_str()))
    submenu.release();
}

OwnedMenu CopyToPopup(HMENU source) {
  OwnedMenu copy(CreatePopupMenu());
  if (copy && source != nullptr) CopyItems(source, copy.get());
  return copy;
}

}  // namespace zelk::extension
