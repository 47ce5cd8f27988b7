#include "host/error_record.h"

#include <exception>

#include "host/events.h"
#include "host/instances.h"

namespace zelk {
namespace {

// An "On Error" event that fails again reports inside itself; beyond this
// depth the text is still stored but no further "On Error" is raised.
constexpr int kMaxReportDepth = 32;

// Short enough for a string's own room, so that storing it never allocates.
constexpr std::string_view kOutOfMemory = "Out of memory";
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
  ++reports_;
  lastError_.assign(message);
  lastDetail_.assign(message);
  if (!more.empty()) lastDetail_.append("\n").append(more);
  host::RunObject* current = host::Instances::Get().current();
  if (current == nullptr || reportDepth >= kMaxReportDepth) return;
  ReportLevel level;
  host::RaiseOnError(current);
}

void ErrorRecord::ReportOutOfMemory() noexcept {
  try {
    Report(kOutOfMemory);
  } catch (const std::exception&) {
    // a library whose strings keep no room of their own: the report is lost
  }
}

}  // namespace zelk
