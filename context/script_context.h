#pragma once
// The per-instance owner of the Lua state and of what hangs on it: the error
// record, the call bridge, the `mmf` installer, the stores and its
// readiness. The host's instance record holds its address; the workers that
// act on it are declared in the folders that define them.
#include <memory>

#include <lua.hpp>

#include "context/error_record.h"
#include "hostfunctions/call_bridge.h"
#include "mmflib/mmf_library.h"

namespace zelk {

class ExportRegistry;
class LocalValueStore;
class LocalStringStore;

class ScriptContext {
 public:
  ScriptContext();
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  void Initialise();

  // A context that was never made ready, for an instance whose own is gone.
  static ScriptContext& Unready();

  // Initialised, and its instance not destroyed since.
  bool ready() const { return ready_ && !detached_; }
  // The host destroyed its instance while a call on it was still running.
  bool detached() const { return detached_; }
  lua_State* state() const { return L_; }
  ErrorRecord& errors() const { return *errors_; }
  CallBridge& bridge() { return bridge_; }

  // Only once ready.
  ExportRegistry& exports() const { return *exports_; }
  LocalValueStore& localValues() const { return *localValues_; }
  LocalStringStore& localStrings() const { return *localStrings_; }

 private:
  lua_State* L_ = nullptr;
  ErrorRecord* errors_ = nullptr;
  bool ready_ = false;
  CallBridge bridge_;
  MmfLibrary mmfLibrary_;
  std::unique_ptr<ExportRegistry> exports_;
  std::unique_ptr<LocalValueStore> localValues_;
  std::unique_ptr<LocalStringStore> localStrings_;
  friend class ContextEntry;
  friend void ReleaseContext(ScriptContext* context);
  int entries_ = 0;
  bool detached_ = false;
};

// A host may destroy an instance inside an event that one of our calls on
// that instance raised, and frees its record at once. The context lives on
// the heap, so the running call can still use the state and the bridge.
// This deletes the context, closing its state, when no call runs on it;
// otherwise it detaches it, and the outermost call deletes it on return.
void ReleaseContext(ScriptContext* context);

// One call into the extension working on a context: an export or handler
// for an instance, or DoCall from Lua. Entries nest; the innermost one
// tells its caller whether the instance it was made for is gone.
class ContextEntry {
 public:
  // `owner` is the instance record the call is for; `context` may be null.
  ContextEntry(ScriptContext* context, const void* owner) noexcept;
  ~ContextEntry();
  ContextEntry(const ContextEntry&) = delete;
  ContextEntry& operator=(const ContextEntry&) = delete;

  bool gone() const { return context_ != nullptr && context_->detached_; }
  // Whether the innermost entry is for `owner` and its instance is gone:
  // then its record must not be touched again.
  static bool Gone(const void* owner) {
    return innermost_ != nullptr && innermost_->owner_ == owner && innermost_->gone();
  }

 private:
  ScriptContext* context_;
  const void* owner_;
  ContextEntry* outer_;
  static ContextEntry* innermost_;
};

}  // namespace zelk
