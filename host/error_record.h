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

  // Stores the text, then raises "On Error" on the current instance. The
  // detail is the text, then on a line of its own what Lua said beyond it
  // (a compiler's message, a traceback), when it said more.
  void Report(std::string_view message, std::string_view more = {});

  const std::string& lastError() const { return lastError_; }
  const std::string& lastDetail() const { return lastDetail_; }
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
  std::string lastDetail_;
  std::vector<host::RunObject*> liveInstances_;  // in creation order
  OnErrorRaiser raise_ = nullptr;
};

}  // namespace zelk
