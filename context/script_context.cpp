/*
 * Creates and closes an instance's Lua state, and puts off deleting the context while a call still
 * runs on it. ReleaseContext then only marks it, and the outermost entry deletes it on leaving.
 */
#include "context/script_context.h"

#include <cstdio>
#include <cstdlib>

#include "context/export_registry.h"
#include "context/local_stores.h"
#include "lua/allocator.h"
#include "lua/precision_guard.h"

namespace zelk {

ScriptContext::ScriptContext() = default;

// Closing the state runs pending __gc metamethods, protected by Lua itself.
ScriptContext::~ScriptContext() {
  if (L_ != nullptr) {
    // Declared before the close so that finalizers also run at 53 bits.
    PrecisionGuard guard;
    lua_close(L_);
  }
}

void ReleaseContext(ScriptContext* context) {
  if (context == nullptr) return;
  if (!host::InstanceEntry::Running(context)) {
    delete context;
    return;
  }
  context->detached_ = true;
  context->ready_ = false;
}

void ContextEntry::Leave() noexcept {
  auto* context = static_cast<ScriptContext*>(entry_.context());
  // A nested entry must not delete: the entries around it still use the context.
  if (context != nullptr && context->detached_ && !entry_.nested()) delete context;
}

#ifdef ZELK_CHECK_STACK_HEIGHT
void EntryHeightCheck::Fail(int found, int left) {
  std::fprintf(stderr, "an entry found the Lua stack at height %d and left it at %d\n", found, left);
  std::abort();
}
#endif

bool ScriptContext::Open() {
  L_ = NewLuaState();
  // L_ stays null here, so the destructor skips lua_close.
  if (L_ == nullptr) {
    ErrorRecord::Get().Report("Could not create lua state");
    return false;
  }
  frames_.Setup(L_);
  exports_ = std::make_unique<ExportRegistry>();
  localValues_ = std::make_unique<LocalValueStore>();
  localStrings_ = std::make_unique<LocalStringStore>();
  return true;
}

}  // namespace zelk
