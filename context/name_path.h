#pragma once
// Dotted names resolved from the table in the global "_G", creating missing
// tables on the way.
#include <cstddef>
#include <string>
#include <string_view>

#include "context/script_state.h"
#include "lua/lua_arguments.h"

namespace zelk {

struct NameResolution {
  std::string_view key;  // the last component, within the name; empty after a failure
  bool ok;               // false exactly when the walk failed
  std::string failure;   // then the text to report, once the caller's protected run is over
  bool traced;           // and a metamethod raised it: LastTraceback() tells where
};

// Pushes the start table and one table per component before the last;
// the caller pops them. Runs inside a protected call.
NameResolution ResolveNamePath(ScriptState& context, std::string_view name);

// Room that a walk needs beyond one slot per dot: the start table, a new
// table, and the four that a protected store needs above it.
inline constexpr std::size_t kNameWalkSlots = 6;
// All the room a walk of `name` needs.
std::size_t NameWalkRoom(std::string_view name);
// The same walk for a caller that has made that room already.
NameResolution WalkNamePath(ScriptState& context, std::string_view name);

}  // namespace zelk
