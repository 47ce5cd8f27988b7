#pragma once
// Reads an event sheet: its frame, its events and their actions, resolving
// every action, condition and expression against the extension's catalogue
// and checking each parameter's kind before anything runs.
#include <string>

#include "tools/catalogue.h"
#include "tools/lexer.h"
#include "tools/sheet.h"

namespace zelk::run {

// Fails with a SheetError at the first thing it cannot read.
Sheet ParseSheet(const std::string& name, const std::string& source, const Catalogue& catalogue);

}  // namespace zelk::run
