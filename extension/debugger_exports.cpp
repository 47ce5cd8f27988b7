// Exports for the runner's debugger only, which the host never calls. Each
// lets nothing out, as every export.
#include <exception>
#include <string>

#include "debugger/debugger.h"
#include "extension/exports.h"
#include "extension/context_owner.h"
#include "lua/run_chain.h"

using zelk::host::HostWord;
using zelk::host::RunObject;

extern "C" {

// Returns 1 once the debugger is open, and 0 when a stream function is missing, opening fails or a
// standard exception is thrown. Without write the result is still 1 and the arguments are dropped.
ZELK_EXPORT HostWord ZELK_CALL ZelkDebugOpen(const ZelkDebugStreams* streams, ZelkWrite write, void* user) {
  if (streams == nullptr || streams->read == nullptr || streams->write == nullptr) return 0;
  try {
    std::string arguments;
    if (!zelk::debugger::OpenForRunner({streams->read, streams->write, streams->user}, arguments)) return 0;
    // The text lives in a local string, so the receiver must copy it before returning.
    if (write != nullptr) write(arguments.data(), static_cast<unsigned>(arguments.size()), user);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

ZELK_EXPORT void ZELK_CALL ZelkDebugAttach(RunObject* object, const char* failure) {
  zelk::extension::ContextOwner* context = object != nullptr && zelk::host::ReaderOf(object) != nullptr
                                               ? &zelk::extension::OwnerOf(object)
                                               : nullptr;
  // OwnerOf answers for a destroyed instance with the unready context, so ready() is what turns
  // that case into a null state.
  lua_State* L = context != nullptr && context->ready() ? context->state() : nullptr;
  // A reason given by the caller is kept; this one fills in only when there is neither state nor
  // reason.
  if (L == nullptr && failure == nullptr) failure = "the instance has no Lua state";
  zelk::debugger::AttachRunner(L, failure);
}

ZELK_EXPORT void ZELK_CALL ZelkDebugSite(int (*line)(void* user), void* user) {
  // Both values are kept past this call, so what user points to must live as long as line can be
  // called.
  zelk::RunChain::siteLine = line;
  zelk::RunChain::siteUser = user;
}

ZELK_EXPORT void ZELK_CALL ZelkDebugBlock(const char* text, const char* path, int opener) {
  zelk::debugger::AddBlock(text, path, opener);
}

ZELK_EXPORT void ZELK_CALL ZelkDebugOutput(const char* category, const char* text, unsigned size) {
  zelk::debugger::Output(category, text, size);
}

ZELK_EXPORT void ZELK_CALL ZelkDebugEnd(int exitCode) { zelk::debugger::EndRunner(exitCode); }

}  // extern "C"
