/*
 * Brings a context's Lua state into use: Initialise opens it, installs the extension's functions
 * in a protected call and marks it ready last, so a failed installation leaves it unready. Once it
 * is ready, further calls do nothing.
 */
#include "extension/script_context.h"

#include "hostfunctions/do_call.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
#include "lua/traceback.h"
#include "mmflib/mmf_library.h"

namespace zelk {

static_assert(sizeof(void*) <= host::kScriptContextRoom, "the context's address must fit bytes 192-327");

ScriptContext::ScriptContext() = default;
ScriptContext::~ScriptContext() = default;

ScriptContext& ScriptContext::Unready() {
  static ScriptContext unready;
  return unready;
}

void ScriptContext::Initialise() {
  if (ready()) return;
  if (!Open()) return;
  PrecisionGuard guard;
  auto install = [](lua_State* L) {
    InstallProtectedRunner(L);
    InstallTracebackHandler(L);
    InstallScriptHook(L);
    InstallMmf(L);
    lua_register(L, "DoCall", DoCall);
  };
  if (RunProtectedInCallersEnv(state(), install) != 0) {
    // A failed protected call leaves its error value on the stack; it is dropped for a fixed
    // message.
    lua_pop(state(), 1);
    errors().Report("Could not create lua state");
    return;
  }
  MarkReady();
}

}  // namespace zelk
