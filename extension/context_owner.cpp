#include "extension/context_owner.h"

#include "hostfunctions/do_call.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
#include "lua/traceback.h"
#include "mmflib/mmf_library.h"

namespace zelk::extension {

static_assert(sizeof(void*) <= host::kScriptContextRoom, "the context's address must fit bytes 192-327");

ContextOwner::ContextOwner() = default;
ContextOwner::~ContextOwner() = default;

ContextOwner& ContextOwner::Unready() {
  static ContextOwner unready;
  return unready;
}

namespace {

// The first Lua work of a state, before its runner exists: under lua_cpcall.
// The handler and the runner take their registry slots before anything else.
int Install(lua_State* L) {
  InstallTracebackHandler(L);
  InstallProtectedRunner(L);
  InstallScriptHook(L);
  InstallMmf(L);
  lua_register(L, "DoCall", DoCall);
  return 0;
}

}  // namespace

void ContextOwner::Initialise() {
  if (ready()) return;
  if (!Open()) return;
  PrecisionGuard guard(hostControlWord());
  if (lua_cpcall(state(), Install, nullptr) != 0) {
    lua_pop(state(), 1);
    ErrorRecord::Get().Report("Could not create lua state");
    return;
  }
  MarkReady();
}

}  // namespace zelk::extension
