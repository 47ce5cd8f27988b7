#pragma once
// Builds the `mmf` table through which Lua reaches the host.
#include <span>

#include <lua.hpp>

#include "mmflib/mmf_functions.h"

namespace zelk {

inline constexpr const char* kMmfDoc =
    "Zelk's table: the host's objects, the application's globals, the local stores and the collision mask.";

// A table inside `mmf`, with its functions.
struct MmfTable {
  const char* name;
  std::span<const MmfFunction> (*functions)();
  const char* doc;
};

// The tables inside `mmf`, in the order they are installed, after
// GlobalFunctions() in `mmf` itself.
std::span<const MmfTable> MmfTables();

// Sets the global `mmf`; inside a protected call, since it allocates.
void InstallMmf(lua_State* L);

}  // namespace zelk
