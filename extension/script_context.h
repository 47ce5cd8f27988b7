#pragma once
// The per-instance owner of the script state: it lives in place inside the
// host's instance record, makes the state when the instance is created and
// installs what Lua reaches of the extension (`DoCall`, `mmf`). The workers
// below take the state it derives from (context/script_state.h).
#include "context/script_state.h"
#include "host/run_object.h"

namespace zelk {

class ScriptContext : public ScriptState {
 public:
  ScriptContext();
  ~ScriptContext();

  void Initialise();
};

namespace host {

inline ScriptContext& ContextOf(RunObject* object) {
  return *std::launder(static_cast<ScriptContext*>(ContextStorage(object)));
}

}  // namespace host

}  // namespace zelk
