#pragma once
// The process-wide record of the last error, told to the current instance
// (host/instances.h) through "On Error".
#include <string>
#include <string_view>

namespace zelk {

class ErrorRecord {
 public:
  // One record for the process, in place once the library is loaded: the
  // paths that Lua calls reach it without a guard or a call.
  static ErrorRecord& Get() { return record_; }

  // Stores the text, then raises "On Error" on the current instance. The
  // detail is the text, then on a line of its own what Lua said beyond it
  // (a compiler's message, a traceback), when it said more.
  void Report(std::string_view message, std::string_view more = {});
  // For a failure whose own text could not be made, memory being short:
  // reports "Out of memory", which allocates nothing.
  void ReportOutOfMemory() noexcept;

  const std::string& lastError() const { return lastError_; }
  const std::string& lastDetail() const { return lastDetail_; }
  // Every report so far, raised or not: a tool sees those past the depth limit.
  unsigned reports() const { return reports_; }

 private:
  constexpr ErrorRecord() = default;

  static ErrorRecord record_;

  std::string lastError_;
  std::string lastDetail_;
  unsigned reports_ = 0;
};

}  // namespace zelk
