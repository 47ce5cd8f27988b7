#include <algorithm>
#include <string>

#include "debugger/debugger.h"
#include "extension/handlers.h"
#include "host/params.h"

namespace zelk::extension {
namespace {

constexpr double kLongestWait = 86400;

}  // namespace

// One client at a time, on 127.0.0.1 only; a port already taken is reported.
HostWord ZELK_CALL ListenForDebuggerAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const double port = host::NumberParam(object);
    ContextOwner& context = OwnerOf(object);
    if (!context.ready()) return 0;
    if (port < 1 || port > 65535) {
      ErrorRecord::Get().Report("Listen for Debugger: no port " + std::to_string(static_cast<long long>(port)));
      return 0;
    }
    const std::string error = debugger::Listen(context.state(), static_cast<unsigned>(port));
    if (!error.empty())
      ErrorRecord::Get().Report("Listen for Debugger: cannot listen on port " +
                              std::to_string(static_cast<unsigned>(port)) + ": " + error);
    return 0;
  });
}

// Without a listener, or once the time has passed, the game goes on.
HostWord ZELK_CALL WaitForDebuggerAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const double seconds = host::NumberParam(object);
    ContextOwner& context = OwnerOf(object);
    // A day at most: the clock's difference must not wrap.
    if (context.ready() && seconds > 0)
      debugger::WaitForClient(context.state(), static_cast<int>(std::min(seconds, kLongestWait)));
    return 0;
  });
}

}  // namespace zelk::extension
