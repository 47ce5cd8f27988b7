#include "platform/win32_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct ZelkMenu {
  struct Item {
    UINT flags;
    UINT id;
    std::string text;
    HMENU submenu;
  };
  std::vector<Item> items;
  HMENU owner = nullptr;  // the menu holding this one as a popup
};

namespace {

using Item = ZelkMenu::Item;

constexpr UINT kItemFlags = MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED | MF_CHECKED;
constexpr UINT kInvalid = static_cast<UINT>(-1);

// Handles are checked against it, so a stale or foreign one is refused.
std::set<HMENU>& LiveMenus() {
  static std::set<HMENU> menus;
  return menus;
}

bool IsLive(HMENU menu) { return menu != nullptr && LiveMenus().count(menu) != 0; }

HMENU NewMenu() {
  HMENU menu = new ZelkMenu;
  LiveMenus().insert(menu);
  return menu;
}

void FreeMenu(HMENU menu) {
  for (Item& item : menu->items)
    if (item.submenu != nullptr) FreeMenu(item.submenu);
  LiveMenus().erase(menu);
  delete menu;
}

// True when menu is other or lies somewhere inside it.
bool IsWithin(HMENU menu, HMENU other) {
  for (; menu != nullptr; menu = menu->owner)
    if (menu == other) return true;
  return false;
}

// Depth first, as Win32 also looks through submenus for a command id.
Item* ItemByCommand(HMENU menu, UINT id) {
  for (Item& item : menu->items) {
    if (item.submenu != nullptr) {
      if (Item* found = ItemByCommand(item.submenu, id)) return found;
    } else if (item.id == id && (item.flags & MF_SEPARATOR) == 0) {
      return &item;
    }
  }
  return nullptr;
}

Item* FindItem(HMENU menu, UINT item, UINT flags) {
  if (!IsLive(menu)) return nullptr;
  if ((flags & MF_BYPOSITION) == 0) return ItemByCommand(menu, item);
  return item < menu->items.size() ? &menu->items[item] : nullptr;
}

Item* ItemAt(HMENU menu, int pos) {
  return pos < 0 ? nullptr : FindItem(menu, static_cast<UINT>(pos), MF_BYPOSITION);
}

bool AdoptSubmenu(HMENU menu, HMENU submenu) {
  // One owner at most, and never inside itself: either would free it twice.
  if (!IsLive(submenu) || submenu->owner != nullptr || IsWithin(menu, submenu)) return false;
  submenu->owner = menu;
  return true;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(); }

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
  if (!IsLive(menu) || (flags & ~kItemFlags) != 0) return 0;
  const bool separator = (flags & MF_SEPARATOR) != 0;
  const bool popup = (flags & MF_POPUP) != 0;
  if (separator && popup) return 0;
  Item item{flags, 0, "", nullptr};
  if (popup) {
    HMENU submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    if (!AdoptSubmenu(menu, submenu)) return 0;
    item.submenu = submenu;
  } else if (!separator) {
    item.id = static_cast<UINT>(idOrSubmenu);
  }
  if (!separator && text != nullptr) item.text = text;
  menu->items.push_back(std::move(item));
  return 1;
}

BOOL DestroyMenu(HMENU menu) {
  // An owned submenu goes with its owner, which would otherwise keep a dangling item.
  if (!IsLive(menu) || menu->owner != nullptr) return 0;
  FreeMenu(menu);
  return 1;
}

int GetMenuItemCount(HMENU menu) {
  return IsLive(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  const Item* item = ItemAt(menu, pos);
  return item == nullptr || item->submenu != nullptr ? kInvalid : item->id;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags) {
  const Item* found = FindItem(menu, item, flags);
  if (found == nullptr) return 0;
  const int length = static_cast<int>(found->text.size());
  if (buffer == nullptr || max <= 0) return length;  // Win32's length query
  const int count = std::min(length, max - 1);
  std::memcpy(buffer, found->text.data(), static_cast<std::size_t>(count));
  buffer[count] = '\0';
  return count;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const Item* found = FindItem(menu, item, flags);
  if (found == nullptr) return kInvalid;
  if (found->submenu == nullptr) return found->flags;
  // As Win32: a popup's item count in the high byte, its flags in the low one.
  const UINT count = static_cast<UINT>(found->submenu->items.size());
  return count << 8 | (found->flags & 0xFF);
}

HMENU GetSubMenu(HMENU menu, int pos) {
  const Item* item = ItemAt(menu, pos);
  return item == nullptr ? nullptr : item->submenu;
}

namespace {

std::vector<ZelkMessageBox>& MessageBoxes() {
  static std::vector<ZelkMessageBox> boxes;
  return boxes;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Win32 titles a box without a caption "Error".
  if (caption == nullptr) caption = "Error";
  if (text == nullptr) text = "";
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  MessageBoxes().push_back({owner, text, caption, type});
  return IDOK;
}

int ZelkLiveMenuCount() { return static_cast<int>(LiveMenus().size()); }

const std::vector<ZelkMessageBox>& ZelkMessageBoxes() { return MessageBoxes(); }
