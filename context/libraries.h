#pragma once
// Opening Lua's standard libraries and `bit`, one at a time or all at once.
#include <cstdint>

#include "context/script_state.h"

namespace zelk {

// Index 0 opens all of them; 1 to 9: base, io, table, package, os, string,
// debug, math, bit. Any other index does nothing.
void OpenLibrary(ScriptState& context, std::uint32_t index);

}  // namespace zelk
