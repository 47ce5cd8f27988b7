#include "host/run_object.h"

namespace zelk::host {

static_assert(sizeof(ScriptContext) <= kScriptContextRoom, "the context must fit bytes 192-327");
static_assert(alignof(ScriptContext) <= 8, "the host aligns its records to 8 bytes");

}  // namespace zelk::host
