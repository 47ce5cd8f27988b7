#pragma once
// What the workers of one instance act on: its Lua state, the call frames,
// the exported objects and the local stores. Its owner
// (extension/context_owner.h) makes it and installs what Lua reaches;
// every floor between takes it as this, so that none reaches up to its
// owner.
#include <cstdint>
#include <memory>

#include <lua.hpp>

#include "context/call_frames.h"
#include "host/error_record.h"
#include "host/instances.h"
#include "host/instance_entry.h"
#include "host/run_object.h"
#include "lua/interned_keys.h"

namespace zelk {

class ExportRegistry;
class LocalValueStore;
class LocalStringStore;

class ScriptContext {
 public:
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Initialised, and its instance not destroyed since: detaching clears it.
  bool ready() const { return ready_; }
  lua_State* state() const { return L_; }
  CallFrames& frames() { return frames_; }
  // The keys that reads outside protection take, kept in the state.
  InternedKeys& keys() { return keys_; }

  // Only once ready.
  ExportRegistry& exports() const { return *exports_; }
  LocalValueStore& localValues() const { return *localValues_; }
  LocalStringStore& localStrings() const { return *localStrings_; }

  // The host's x87 control word while Lua runs on its behalf, published by
  // the precision guard of each entry, for the events that DoCall raises.
  std::uint32_t& hostControlWord() { return hostControlWord_; }

 protected:
  ScriptContext();
  virtual ~ScriptContext();  // released through this base

  // Makes the Lua state, the frames and the stores; false once it has
  // reported why not.
  bool Open();
  void MarkReady() { ready_ = true; }

 private:
  lua_State* L_ = nullptr;  // first after the vtable: the fuzz harness reads it there
  bool ready_ = false;
  CallFrames frames_;
  InternedKeys keys_;
  std::unique_ptr<ExportRegistry> exports_;
  std::unique_ptr<LocalValueStore> localValues_;
  std::unique_ptr<LocalStringStore> localStrings_;
  std::uint32_t hostControlWord_ = 0;
  friend class ContextEntry;
  friend void ReleaseContext(ScriptContext* context);
  bool detached_ = false;
};

// A host may destroy an instance inside an event that one of our calls on
// that instance raised, and frees its record at once. The context lives on
// the heap, so the running call can still use it. This deletes the context,
// closing Lua, when no call runs on it; otherwise it detaches it, and the
// outermost call deletes it on return.
void ReleaseContext(ScriptContext* context);

// One entry into the extension working on a context: an export or handler
// for an instance, or DoCall from Lua. Entries nest; each knows whether the
// instance it was made for is gone.
class ContextEntry {
 public:
  // `instance` is the record the entry is for; `context` may be null.
  ContextEntry(ScriptContext* context, const host::RunObject* instance) noexcept : entry_(instance, context) {}
  ~ContextEntry() {
    if (entry_.gone()) [[unlikely]] Leave();
  }
  ContextEntry(const ContextEntry&) = delete;
  ContextEntry& operator=(const ContextEntry&) = delete;

  bool gone() const { return entry_.gone(); }

 private:
  // The instance went during this entry: the outermost entry on it deletes
  // its detached context.
  void Leave() noexcept;

  host::InstanceEntry entry_;
};

// In the test builds every entry from the host side checks that it leaves
// the Lua stack at the height it found it: a slot left behind by one worker
// would be found by none, and the leaks add up.
class EntryHeightCheck {
 public:
#ifdef ZELK_CHECK_STACK_HEIGHT
  EntryHeightCheck(const ScriptContext* context, const ContextEntry& entry) noexcept
      : L_(context != nullptr && context->ready() ? context->state() : nullptr), entry_(entry), top_(L_ ? lua_gettop(L_) : 0) {}
  ~EntryHeightCheck() {
    if (L_ != nullptr && !entry_.gone() && lua_gettop(L_) != top_) Fail(top_, lua_gettop(L_));
  }
#else
  EntryHeightCheck(const ScriptContext*, const ContextEntry&) noexcept {}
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

// The context as the instance record holds it: null before it is made, and
// after it is released.
inline ScriptContext* ContextAt(host::RunObject* object) {
  return static_cast<ScriptContext*>(host::ContextAddress(object));
}

// The context of the current instance, for code that Lua
// calls; null when there is none or its Lua state could not be made.
inline ScriptContext* CurrentContext() {
  host::RunObject* current = host::Instances::Get().current();
  if (current == nullptr) return nullptr;
  ScriptContext* context = ContextAt(current);
  return context != nullptr && context->ready() ? context : nullptr;
}

}  // namespace zelk
