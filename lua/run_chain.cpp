#include "lua/run_chain.h"

#include <exception>

namespace zelk {

void RunChain::Push(lua_State* L, const char* kind, const char* name, const char* text) {
  std::string label = kind;
  if (name != nullptr) label.append(" '").append(name).append("'");
  int line = siteLine != nullptr ? siteLine(siteUser) : 0;
  runs_.push_back({L, std::move(label), line, StackLevels(L), text != nullptr ? text : ""});
  ++begun;
}

void RunChain::Pop() noexcept {
  if (!runs_.empty()) runs_.pop_back();
}

// A debugger that cannot note the run shows less of the stack; the run goes on.
void ChainedRun::Begin(lua_State* L, const char* kind, const char* name, const char* text) noexcept {
  try {
    RunChain::Push(L, kind, name, text);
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
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    if (lua_getstack(L, middle, &ar)) low = middle; else high = middle;
  }
  return low + 1;
}

}  // namespace zelk
