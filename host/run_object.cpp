/*
 * Checks at compile time that a context pointer fits its room.
 */
#include "host/run_object.h"

namespace zelk::host {

static_assert(sizeof(ScriptContext*) <= kScriptContextRoom, "the context's address must fit bytes 192-327");

}  // namespace zelk::host
