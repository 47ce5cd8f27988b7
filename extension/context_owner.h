#pragma once
// The per-instance owner of the script context: made on the heap when the
// instance is created, its address kept in the host's instance record; it
// makes the context and installs what Lua reaches of the extension
// (`DoCall`, `mmf`). The workers below take the context it derives from
// (context/script_context.h).
#include "context/script_context.h"
#include "host/instance_entry.h"
#include "host/run_object.h"

namespace zelk::extension {

using host::RunObject;

class ContextOwner final : public ScriptContext {
 public:
  ContextOwner();
  ~ContextOwner() override;

  void Initialise();

  // A context that was never made ready, for an instance whose own is gone.
  static ContextOwner& Unready();
};

// The context as the record holds it: null before it is made, and after.
inline ContextOwner* OwnerAt(RunObject* object) { return static_cast<ContextOwner*>(ContextAt(object)); }

inline void SetOwner(RunObject* object, ContextOwner* context) { host::SetContextAddress(object, context); }

// For handlers: the context of the instance they were called for. One whose
// instance the host destroyed during this call, or that was never made,
// reads as a context that is not ready, so nothing more is done on it.
inline ContextOwner& OwnerOf(RunObject* object) {
  ContextOwner* context = host::InstanceEntry::Gone(object) ? nullptr : OwnerAt(object);
  return context != nullptr ? *context : ContextOwner::Unready();
}

}  // namespace zelk::extension
