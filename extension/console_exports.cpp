// Exports for tools only, which the host never calls: the runner's console
// and its watches. Each lets nothing out, as every export.
#include <exception>
#include <string>

#include "context/run_scripts.h"
#include "extension/exports.h"
#include "extension/context_owner.h"
#include "host/error_record.h"
#include "values/variables.h"

using zelk::host::HostWord;
using zelk::host::RunObject;

namespace {

// An instance whose creation failed has no context to run in.
zelk::extension::ContextOwner* ContextOrNull(RunObject* object) {
  if (object == nullptr || zelk::host::ReaderOf(object) == nullptr) return nullptr;
  return &zelk::extension::OwnerOf(object);
}

void Write(ZelkWrite write, void* user, const std::string& text) {
  if (write != nullptr) write(text.data(), static_cast<unsigned>(text.size()), user);
}

}  // namespace

extern "C" {

ZELK_EXPORT HostWord ZELK_CALL ZelkConsoleRun(RunObject* object, const char* chunk, ZelkWrite write, void* user) {
  zelk::extension::ContextOwner* context = ContextOrNull(object);
  if (context == nullptr) return zelk::ConsoleRun::kCannotRun;
  zelk::ContextEntry entry(context, object);  // its events may destroy the instance
  zelk::EntryHeightCheck height(context, entry);
  try {
    zelk::ConsoleRun run = zelk::RunConsoleChunk(*context, chunk != nullptr ? chunk : "");
    if (run.status == zelk::ConsoleRun::kRan && run.returned) Write(write, user, run.shown);
    return run.status;
  } catch (const std::exception&) {
    zelk::ErrorRecord::Get().ReportOutOfMemory();  // on the host side
    return zelk::ConsoleRun::kFailed;
  }
}

ZELK_EXPORT HostWord ZELK_CALL ZelkPeekVariable(RunObject* object, const char* name, ZelkWrite write, void* user) {
  zelk::extension::ContextOwner* context = ContextOrNull(object);
  if (context == nullptr) return 0;
  zelk::ContextEntry entry(context, object);  // a __tostring may reach the host
  zelk::EntryHeightCheck height(context, entry);
  try {
    std::string shown;
    if (!zelk::PeekVariable(*context, name, shown)) return 0;
    Write(write, user, shown);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

ZELK_EXPORT HostWord ZELK_CALL ZelkReportCount() {
  return static_cast<HostWord>(zelk::ErrorRecord::Get().reports());
}

}  // extern "C"
