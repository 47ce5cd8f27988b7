/*
 * Guards the context's number and text stores: until the context is ready, writes are dropped and
 * reads give defaults without adding an ID.
 */
#include "context/local_stores.h"

namespace zelk {

void SetLocalValue(ScriptContext& context, std::uint32_t id, double value) {
  if (context.ready()) context.localValues().Set(id, value);
}

double GetLocalValue(ScriptContext& context, std::uint32_t id) {
  return context.ready() ? context.localValues().Get(id) : 0;
}

void SetLocalString(ScriptContext& context, std::uint32_t id, const char* text) {
  if (context.ready()) context.localStrings().Set(id, text);
}

// Returns a copy, which a later Set leaves unchanged.
std::string GetLocalString(ScriptContext& context, std::uint32_t id) {
  return context.ready() ? context.localStrings().Get(id) : std::string();
}

}  // namespace zelk
