#include "host/run_object.h"

#include <new>

#include "context/script_context.h"

namespace zelk::host {

static_assert(sizeof(ScriptContext) <= kScriptContextRoom, "the context must fit bytes 192-327");
static_assert(alignof(ScriptContext) <= 8, "the host aligns its records to 8 bytes");

ScriptContext& ContextOf(RunObject* object) {
  return *std::launder(static_cast<ScriptContext*>(ContextStorage(object)));
}

ScriptContext* CurrentContext() {
  RunObject* current = ErrorRecord::Get().currentInstance();
  if (current == nullptr) return nullptr;
  ScriptContext& context = ContextOf(current);
  return context.ready() ? &context : nullptr;
}

}  // namespace zelk::host
