#pragma once
// The per-instance owner of the Lua state and of everything that hangs on it.
// It lives in place inside the host's instance record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "context/error_record.h"
#include "hostfunctions/call_bridge.h"
#include "mmflib/mmf_library.h"

namespace zelk {

struct HostObjectRecord;
class ExportRegistry;
class LocalValueStore;
class LocalStringStore;

struct NameResolution {
  std::string key;  // the last component; empty after a failure
  bool ok;          // false exactly when a failure was reported
};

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

  // Running scripts and opening libraries.
  void RunFile(const char* path);
  void RunString(const char* source);
  void OpenLibrary(std::uint32_t index);

  // Pushes the start table and one table per component before the last;
  // the caller pops them.
  NameResolution ResolveNamePath(std::string_view name);

  // Host functions callable from Lua.
  void RegisterFunction(const char* name, std::int32_t minimumCount);

  // Lua variables by dotted name.
  void SetNumericVariable(const char* name, double value);
  void SetStringVariable(const char* name, const char* value);
  void SetBooleanVariable(const char* name, bool value);
  double GetNumericVariable(const char* name);
  std::string GetStringVariable(const char* name);
  bool GetBooleanVariable(const char* name);

  // The local stores shared by events and Lua.
  void SetLocalValue(std::uint32_t id, double value);
  double GetLocalValue(std::uint32_t id);
  void SetLocalString(std::uint32_t id, const char* text);
  std::string GetLocalString(std::uint32_t id);

  // Host objects exported to Lua under IDs.
  void ExportObject(std::int32_t id, HostObjectRecord* object);
  // The host reports the record destroyed: IDs bound to it become unbound.

  void ForgetObject(const HostObjectRecord* object);
  HostObjectRecord* GetExportedObject(lua_State* caller, std::int32_t id);

  ExportRegistry* exports() const { return exports_.get(); }
  LocalValueStore* localValues() const { return localValues_.get(); }
  LocalStringStore* localStrings() const { return localStrings_.get(); }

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

// The context of the current instance, for code that Lua calls; null when
// there is none or its Lua state could not be made.
ScriptContext* CurrentContext();

// The name of a lua_type code, for messages.
const char* TypeName(int type);

}  // namespace zelk
