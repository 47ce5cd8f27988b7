/*
 * Builds a Lua state with its stores and decides when it may be freed. A release during a running
 * call only sets flags; Leave does the deletion once no outer call remains.
 */
#include "context/script_state.h"

#include <cstdio>
#include <cstdlib>

#include "context/export_registry.h"
#include "context/local_stores.h"
#include "lua/allocator.h"
#include "lua/precision_guard.h"

namespace zelk {

ScriptState::ScriptState() = default;

// Closing the state runs pending __gc metamethods, protected by Lua itself.
ScriptState::~ScriptState() {
  if (L_ != nullptr) {
    // The guard lives until lua_close returns, covering the __gc code it runs.
    PrecisionGuard guard;
    lua_close(L_);
  }
}

void ReleaseState(ScriptState* state) {
  if (state == nullptr) return;
  if (!host::InstanceCall::Running(state)) {
    delete state;
    return;
  }
  state->detached_ = true;
  // The object outlives this release, so the flag must say it is no longer usable.
  state->ready_ = false;
}

void ContextEntry::Leave() noexcept {
  auto* state = static_cast<ScriptState*>(call_.owner());
  if (state != nullptr && state->detached_ && !call_.nested()) delete state;
}

#ifdef ZELK_CHECK_STACK_HEIGHT
void EntryHeightCheck::Fail(int found, int left) {
  std::fprintf(stderr, "an entry found the Lua stack at height %d and left it at %d\n", found, left);
  std::abort();
}
#endif

bool ScriptState::Open() {
  L_ = NewLuaState();
  // Returning before the stores are made leaves their pointers unset.
  if (L_ == nullptr) {
    ErrorRecord::Get().Report("Could not create lua state");
    return false;
  }
  bridge_.Setup(L_);
  exports_ = std::make_unique<ExportRegistry>();
  localValues_ = std::make_unique<LocalValueStore>();
  localStrings_ = std::make_unique<LocalStringStore>();
  return true;
}

}  // namespace zelk
