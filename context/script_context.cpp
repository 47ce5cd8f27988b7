#include "context/script_context.h"

#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "hostfunctions/do_call.h"
#include "mmflib/export_registry.h"
#include "values/local_stores.h"

namespace zelk {

ScriptContext::ScriptContext() = default;

// Closing the state runs pending __gc metamethods, protected by Lua itself.
ScriptContext::~ScriptContext() {
  if (L_ != nullptr) {
    PrecisionGuard guard;
    lua_close(L_);
  }
}

ScriptContext& ScriptContext::Unready() {
  static ScriptContext unready;
  return unready;
}

void ReleaseContext(ScriptContext* context) {
  if (context == nullptr) return;
  if (context->entries_ == 0) {
    delete context;
    return;
  }
  context->detached_ = true;
}

ContextEntry* ContextEntry::innermost_ = nullptr;

ContextEntry::ContextEntry(ScriptContext* context, const void* owner) noexcept
    : context_(context), owner_(owner), outer_(innermost_) {
  innermost_ = this;
  if (context_ != nullptr) ++context_->entries_;
}

ContextEntry::~ContextEntry() {
  innermost_ = outer_;
  if (context_ != nullptr && --context_->entries_ == 0 && context_->detached_) delete context_;
}

void ScriptContext::Initialise() {
  if (ready_) return;
  errors_ = &ErrorRecord::Get();
  L_ = luaL_newstate();
  if (L_ == nullptr) {
    errors_->Report("Could not create lua state");
    return;
  }
  bridge_.Setup(L_);
  mmfLibrary_.Attach(L_);
  exports_ = std::make_unique<ExportRegistry>();
  localValues_ = std::make_unique<LocalValueStore>();
  localStrings_ = std::make_unique<LocalStringStore>();
  PrecisionGuard guard;
  auto install = [this](lua_State* L) {
    InstallProtectedRunner(L);
    mmfLibrary_.Install();
    lua_register(L, "DoCall", DoCall);
  };
  if (ProtectedCallInCurrentEnv(L_, install) != 0) {
    lua_pop(L_, 1);
    errors_->Report("Could not create lua state");
    return;
  }
  ready_ = true;
}

}  // namespace zelk
