#include "extension/script_context.h"

#include <type_traits>

#include "hostfunctions/do_call.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/traceback.h"
#include "mmflib/mmf_library.h"

namespace zelk {

static_assert(sizeof(ScriptContext) <= host::kScriptContextRoom, "the context must fit bytes 192-327");
static_assert(alignof(ScriptContext) <= 8, "the host aligns its records to 8 bytes");
// StateOf reads the state at the context's own address.
static_assert(std::is_pointer_interconvertible_base_of_v<ScriptState, ScriptContext>);

ScriptContext::ScriptContext() = default;
ScriptContext::~ScriptContext() = default;

void ScriptContext::Initialise() {
  if (ready()) return;
  if (!Open()) return;
  PrecisionGuard guard;
  auto install = [](lua_State* L) {
    InstallProtectedRunner(L);
    InstallTracebackHandler(L);
    InstallMmf(L);
    lua_register(L, "DoCall", DoCall);
  };
  if (ProtectedCallInCurrentEnv(state(), install) != 0) {
    lua_pop(state(), 1);
    errors().Report("Could not create lua state");
    return;
  }
  MarkReady();
}

}  // namespace zelk
