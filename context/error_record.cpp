#include "context/error_record.h"

#include <algorithm>

namespace zelk {

constinit ErrorRecord ErrorRecord::record_;

void ErrorRecord::Report(std::string_view message) {
  lastError_.assign(message);
  if (currentInstance_ != nullptr && raise_ != nullptr) raise_(currentInstance_);
}

void ErrorRecord::InstanceCreated(host::RunObject* instance, OnErrorRaiser raise) {
  raise_ = raise;
  liveInstances_.push_back(instance);
  currentInstance_ = instance;
}

// A destroyed instance never hears of an error again; the newest one alive does.
void ErrorRecord::InstanceDestroyed(host::RunObject* instance) {
  std::erase(liveInstances_, instance);
  if (currentInstance_ == instance)
    currentInstance_ = liveInstances_.empty() ? nullptr : liveInstances_.back();
}

}  // namespace zelk
