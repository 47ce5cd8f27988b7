/*
 * Keeps the debugger's list of host runs as a stack: each is appended with the Lua depth at its
 * start and dropped when its ChainedRun ends.
 */
#include "lua/run_chain.h"

#include <cstring>
#include <exception>

namespace zelk {

std::string HostRun::Label() const {
  std::string label = kind;
  if (name[0] != '\0') label.append(" '").append(name).append("'");
  return label;
}

void RunChain::Push(lua_State* L, const char* kind, const char* name, const char* text) {
  HostRun run{L, kind, {}, siteLine != nullptr ? siteLine(siteUser) : 0, StackLevels(L), text};
  // The zeroed array and the spared last byte keep a cut name terminated.
  if (name != nullptr) std::strncpy(run.name, name, sizeof run.name - 1);
  runs_.push_back(run);
  ++begun;
}

void RunChain::Pop() noexcept {
  if (!runs_.empty()) runs_.pop_back();
}

// A debugger that cannot note the run shows less of the stack; the run goes on.
void ChainedRun::Begin(lua_State* L, const char* kind, const char* name, const char* text) noexcept {
  try {
    RunChain::Push(L, kind, name, text);
    // Set only after Push returns, so a throw leaves the destructor nothing to pop.
    pushed_ = true;
  } catch (const std::exception&) {
  }
}

int StackLevels(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return 0;
  int low = 0, high = 1;
  while (lua_getstack(L, high, &ar)) {
    low = high;
    high *= 2;
  }
  // Level low exists, high does not: with five levels, 4 and 8 narrow to 4 and 5.
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    if (lua_getstack(L, middle, &ar)) low = middle; else high = middle;
  }
  return low + 1;
}

}  // namespace zelk
