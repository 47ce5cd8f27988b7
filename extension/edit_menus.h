#pragma once
// The editor's condition, action and expression menus.
#include "extension/menu_builder.h"
#include "extension/registry.h"

namespace zelk::extension {

// A new popup menu of the kind; whoever receives it owns it.
OwnedMenu BuildEditMenu(AceKind kind);

}  // namespace zelk::extension
