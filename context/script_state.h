#pragma once
// What the workers of one instance act on: its Lua state, the call frames, the exported objects and the local stores. The script
// context (extension/script_context.h) owns it, makes it and installs what
// Lua reaches; every floor between takes it as this, so that none reaches
// up to its owner.
#include <cstdint>
#include <memory>

#include <lua.hpp>

#include "context/call_bridge.h"
#include "host/error_record.h"
#include "host/instances.h"
#include "host/instance_call.h"
#include "host/run_object.h"

namespace zelk {

class ExportRegistry;
class LocalValueStore;
class LocalStringStore;

class ScriptState {
 public:
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // Initialised, and its instance not destroyed since: detaching clears it.
  bool ready() const { return ready_; }
  lua_State* state() const { return L_; }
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
  virtual ~ScriptState();  // released through this base

  // Makes the Lua state, the frames and the stores; false once it has
  // reported why not.
  bool Open();
  void MarkReady() { ready_ = true; }

 private:
  lua_State* L_ = nullptr;  // first after the vtable: the fuzz harness reads it there
  bool ready_ = false;
  CallBridge bridge_;
  std::unique_ptr<ExportRegistry> exports_;
  std::unique_ptr<LocalValueStore> localValues_;
  std::unique_ptr<LocalStringStore> localStrings_;
  std::uint32_t hostControlWord_ = 0;
  friend class ContextEntry;
  friend void ReleaseState(ScriptState* state);
  bool detached_ = false;
};

// A host may destroy an instance inside an event that one of our calls on
// that instance raised, and frees its record at once. The state lives on
// the heap, so the running call can still use it. This deletes the state,
// closing Lua, when no call runs on it; otherwise it detaches it, and the
// outermost call deletes it on return.
void ReleaseState(ScriptState* state);

// One call into the extension working on a state: an export or handler for
// an instance, or DoCall from Lua. Entries nest; each knows whether the
// instance it was made for is gone.
class ContextEntry {
 public:
  // `owner` is the instance record the call is for; `state` may be null.
  ContextEntry(ScriptState* state, const host::RunObject* owner) noexcept : call_(owner, state) {}
  ~ContextEntry() {
    if (call_.gone()) [[unlikely]] Leave();
  }
  ContextEntry(const ContextEntry&) = delete;
  ContextEntry& operator=(const ContextEntry&) = delete;

  bool gone() const { return call_.gone(); }

 private:
  // The instance went during this call: the outermost call on it deletes
  // its detached state.
  void Leave() noexcept;

  host::InstanceCall call_;  // its owner is the state
};

// In the test builds every entry from the host side checks that it leaves
// the Lua stack at the height it found it: a slot left behind by one worker
// would be found by none, and the leaks add up.
class EntryHeightCheck {
 public:
#ifdef ZELK_CHECK_STACK_HEIGHT
  EntryHeightCheck(const ScriptState* state, const ContextEntry& entry) noexcept
      : L_(state != nullptr && state->ready() ? state->state() : nullptr), entry_(entry), top_(L_ ? lua_gettop(L_) : 0) {}
  ~EntryHeightCheck() {
    if (L_ != nullptr && !entry_.gone() && lua_gettop(L_) != top_) Fail(top_, lua_gettop(L_));
  }
#else
  EntryHeightCheck(const ScriptState*, const ContextEntry&) noexcept {}
#endif
  EntryHeightCheck(const EntryHeightCheck&) = delete;
  EntryHeightCheck& operator=(const EntryHeightCheck&) = delete;

 private:
#ifdef ZELK_CHECK_STACK_HEIGHT
  [[noreturn]] static void Fail(int found, int left);
  lua_State* L_;
  const ContextEntry& entry_;
  int top_;
#endif
};

// The state as the instance record holds it: null before it is made, and
// after it is released.
inline ScriptState* StateAt(host::RunObject* object) {
  return static_cast<ScriptState*>(host::ContextAddress(object));
}

// The state of the current instance, for code that Lua
// calls; null when there is none or its Lua state could not be made.
inline ScriptState* CurrentState() {
  host::RunObject* current = host::Instances::Get().current();
  if (current == nullptr) return nullptr;
  ScriptState* state = StateAt(current);
  return state != nullptr && state->ready() ? state : nullptr;
}

}  // namespace zelk
