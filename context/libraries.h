#pragma once
// Opening Lua's standard libraries and `bit`, one at a time or all at once.
#include <cstdint>

#include "context/script_context.h"

namespace zelk {

// In the order that OpenAllLibraries opens them, which is also the order of
// their "Open ..." actions.
enum class Library : std::uint8_t { kBase, kPackage, kTable, kIo, kOs, kString, kMath, kDebug, kBit };

// A value beyond the last library does nothing.
void OpenLibrary(ScriptContext& context, Library library);

// Each in turn, stopping at the first that fails.
void OpenAllLibraries(ScriptContext& context);

}  // namespace zelk
