#include "host/error_record.h"

#include <algorithm>

namespace zelk {
namespace {

// An "On Error" event that fails again reports inside itself; beyond this
// depth the text is still stored but no further "On Error" is raised.
constexpr int kMaxReportDepth = 32;
int reportDepth = 0;

struct ReportLevel {
  ReportLevel() { ++reportDepth; }
  ~ReportLevel() { --reportDepth; }
};

}  // namespace

// Its constructor is constexpr: compilers whose library allows it
// initialise the record before any code runs, others as the library loads,
// before any export can be called.
ErrorRecord ErrorRecord::record_;

void ErrorRecord::Report(std::string_view message, std::string_view more) {
  lastError_.assign(message);
  lastDetail_.assign(message);
  if (!more.empty()) lastDetail_.append("\n").append(more);
  if (currentInstance_ == nullptr || raise_ == nullptr || reportDepth >= kMaxReportDepth) return;
  ReportLevel level;
  raise_(currentInstance_);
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
