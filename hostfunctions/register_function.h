#pragma once
// "Register MMF Function": a Lua wrapper, under the given name, that checks
// its argument count and forwards to DoCall.
#include <cstdint>

#include "context/script_state.h"

namespace zelk {

void RegisterFunction(ScriptState& context, const char* name, std::int32_t minimumCount);

}  // namespace zelk
