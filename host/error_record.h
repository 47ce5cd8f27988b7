#pragma once
// The process-wide record of the last error and of the instance that hears
// about it through "On Error".
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

namespace host {
struct RunObject;  // the host side's instance record; only its address is kept here
}

class ErrorRecord {
 public:
  // Raises "On Error" on an instance: the host side's to give, since only it
  // knows the instance record.
  using OnErrorRaiser = void (*)(host::RunObject* instance);

  // One record for the process, in place once the library is loaded: the
  // paths that Lua calls reach it without a guard or a call.
  static ErrorRecord& Get() { return record_; }

  // Stores the text, then raises "On Error" on the current instance.
  void Report(std::string_view message);

  const std::string& lastError() const { return lastError_; }
  host::RunObject* currentInstance() const { return currentInstance_; }
  const std::vector<host::RunObject*>& liveInstances() const { return liveInstances_; }

  // The raiser arrives with the first instance.
  void InstanceCreated(host::RunObject* instance, OnErrorRaiser raise);
  void InstanceDestroyed(host::RunObject* instance);

 private:
  constexpr ErrorRecord() = default;

  static ErrorRecord record_;

  host::RunObject* currentInstance_ = nullptr;
  std::string lastError_;
  std::vector<host::RunObject*> liveInstances_;  // in creation order
  OnErrorRaiser raise_ = nullptr;
};

}  // namespace zelk
