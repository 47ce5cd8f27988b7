#pragma once
// The process-wide record of the last error and of the instance that hears
// about it through "On Error".
#include <string>
#include <string_view>
#include <vector>

#include "host/run_object.h"

namespace zelk {

class ErrorRecord {
 public:
  static ErrorRecord& Get();

  // Stores the text, then raises "On Error" on the current instance.
  void Report(std::string_view message);

  const std::string& lastError() const { return lastError_; }
  host::RunObject* currentInstance() const { return currentInstance_; }
  const std::vector<host::RunObject*>& liveInstances() const { return liveInstances_; }

  void InstanceCreated(host::RunObject* instance);
  void InstanceDestroyed(host::RunObject* instance);

 private:
  ErrorRecord() = default;

  host::RunObject* currentInstance_ = nullptr;
  std::string lastError_;
  std::vector<host::RunObject*> liveInstances_;  // in creation order
};

}  // namespace zelk
