#pragma once
// What the workers of one instance act on: its Lua state, the error record,
// the call frames, the exported objects and the local stores. The script
// context (extension/script_context.h) owns it, makes it and installs what
// Lua reaches; every floor between takes it as this, so that none reaches
// up to its owner.
#include <cstdint>
#include <memory>
#include <new>

#include <lua.hpp>

#include "context/call_bridge.h"
#include "host/error_record.h"
#include "host/run_object.h"

namespace zelk {

class ExportRegistry;
class LocalValueStore;
class LocalStringStore;

class ScriptState {
 public:
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  bool ready() const { return ready_; }
  lua_State* state() const { return L_; }
  ErrorRecord& errors() const { return *errors_; }
  CallBridge& bridge() { return bridge_; }

  // Only once ready.
  ExportRegistry& exports() const { return *exports_; }
  LocalValueStore& localValues() const { return *localValues_; }
  LocalStringStore& localStrings() const { return *localStrings_; }

  // The host's x87 control word while Lua runs on its behalf, published by
  // the precision guard of each entry, for the events that DoCall raises.
  std::uint32_t& hostControlWord() { return hostControlWord_; }

 protected:
  ScriptState();
  ~ScriptState();

  // Makes the Lua state, the frames and the stores; false once it has
  // reported why not.
  bool Open();
  void MarkReady() { ready_ = true; }

 private:
  lua_State* L_ = nullptr;  // first: the fuzz harness reads it at the context's offset
  ErrorRecord* errors_ = nullptr;
  bool ready_ = false;
  CallBridge bridge_;
  std::unique_ptr<ExportRegistry> exports_;
  std::unique_ptr<LocalValueStore> localValues_;
  std::unique_ptr<LocalStringStore> localStrings_;
  std::uint32_t hostControlWord_ = 0;
};

// The state held in place in the instance record: the base of its script
// context, at the same address.
inline ScriptState& StateOf(host::RunObject* object) {
  return *std::launder(static_cast<ScriptState*>(host::ContextStorage(object)));
}

// The state of the error record's current instance, for code that Lua
// calls; null when there is none or its Lua state could not be made.
inline ScriptState* CurrentState() {
  host::RunObject* current = ErrorRecord::Get().currentInstance();
  if (current == nullptr) return nullptr;
  ScriptState& state = StateOf(current);
  return state.ready() ? &state : nullptr;
}

}  // namespace zelk
