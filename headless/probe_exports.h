#pragma once
// The exports for tests that the host never calls: arming the extension's
// allocator to fail, and reading an instance's Lua stack height. Found by
// name; a library without them gives null.
#include "headless/host.h"
#include "platform/calling_convention.h"

namespace zelk::headless {

// ZelkFailAllocation(k): the growing allocations counted since the previous
// call; then counts afresh and arms the k-th growth from here to fail, only
// that one. k = 0 disarms.
using FailAllocationFn = Word(ZELK_CALL*)(Word k);
constexpr const char* kFailAllocationExport = "ZelkFailAllocation";

// ZelkStackHeight(runObject): lua_gettop of the instance's state, -1 when it
// has none.
using StackHeightFn = Word(ZELK_CALL*)(void* runObject);
constexpr const char* kStackHeightExport = "ZelkStackHeight";

inline FailAllocationFn FindFailAllocation(const Host& host) {
  return reinterpret_cast<FailAllocationFn>(host.FindSymbol(kFailAllocationExport));
}

inline StackHeightFn FindStackHeight(const Host& host) {
  return reinterpret_cast<StackHeightFn>(host.FindSymbol(kStackHeightExport));
}

}  // namespace zelk::headless
