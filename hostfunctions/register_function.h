#pragma once
// "Register MMF Function": a Lua wrapper, under the given name, that checks
// its argument count and forwards to DoCall.
#include <cstdint>

#include "context/script_context.h"

namespace zelk {

void RegisterFunction(ScriptContext& context, const char* name, std::int32_t minimumCount);

}  // namespace zelk
