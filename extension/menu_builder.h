#pragma once
// Assembles a Win32 menu item by item, and copies one into a new popup menu.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32_ui.h"

namespace zelk::extension {

struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

class MenuBuilder {
 public:
  MenuBuilder();
  ~MenuBuilder();
  MenuBuilder(const MenuBuilder&) = delete;
  MenuBuilder& operator=(const MenuBuilder&) = delete;

  void AddItem(UINT id, const char* text);
  void AddSeparator();
  void BeginSubmenu(const char* title);
  void EndSubmenu();

  // Null when the root could not be made.
  HMENU root() const { return open_.front(); }

 private:
  void Push(HMENU created);
  HMENU Innermost() const { return open_.back(); }

  std::vector<HMENU> open_;  // the root at the bottom
  std::vector<std::string> titles_;  // of the open submenus, parallel to open_ above the root
};

// A new popup menu holding a copy of source, submenus copied in depth.
OwnedMenu CopyToPopup(HMENU source);

}  // namespace zelk::extension
