#include "host/instances.h"

#include <algorithm>

namespace zelk::host {

// Constant-initialised where the library allows it, as the error record is.
Instances Instances::instances_;

void Instances::Created(RunObject* instance) {
  live_.push_back(instance);
  current_ = instance;
}

void Instances::Destroyed(RunObject* instance) {
  std::erase(live_, instance);
  if (current_ == instance) current_ = live_.empty() ? nullptr : live_.back();
}

}  // namespace zelk::host
