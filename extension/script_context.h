#pragma once
// The per-instance owner of the Lua state and of what hangs on it: the error
// record, the call bridge, the `mmf` installer, the stores and its
// readiness. It lives in place inside the host's instance record; the
// workers that act on it are declared in the folders that define them.
#include <memory>

#include <lua.hpp>

#include "host/error_record.h"
#include "context/call_bridge.h"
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

  bool ready() const { return ready_; }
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
};

}  // namespace zelk
