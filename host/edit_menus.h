#pragma once
// The editor's condition, action and expression menus.
#include "host/menu_builder.h"
#include "host/registry.h"

namespace zelk::host {

// A new popup menu of the kind; whoever receives it owns it.
OwnedMenu BuildEditMenu(AceKind kind);

}  // namespace zelk::host
