#pragma once
// The extension's conditions, actions and expressions as a Markdown page.
#include <string>

#include "tools/catalogue.h"

namespace zelk::run {

std::string Listing(const Catalogue& catalogue);

}  // namespace zelk::run
