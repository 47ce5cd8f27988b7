// The local stores from both sides: the event side through the instance's
// context, the Lua side through mmf.LocalStore on the current instance.
#include "context/protected_call.h"
#include "context/script_context.h"
#include "mmflib/mmf_functions.h"
#include "values/local_stores.h"

namespace zelk {

void ScriptContext::SetLocalValue(std::uint32_t id, double value) {
  if (ready_) localValues_->Set(id, value);
}

double ScriptContext::GetLocalValue(std::uint32_t id) { return ready_ ? localValues_->Get(id) : 0; }

void ScriptContext::SetLocalString(std::uint32_t id, const char* text) {
  if (ready_) localStrings_->Set(id, text);
}

std::string ScriptContext::GetLocalString(std::uint32_t id) { return ready_ ? localStrings_->Get(id) : std::string(); }

namespace {

// -1 and 4294967295 name one entry.
std::uint32_t IdArgument(lua_State* L) { return static_cast<std::uint32_t>(lua_tointeger(L, 1)); }

int GetValue(lua_State* L) {
  CheckArgumentCount(L, 1);
  ScriptContext& context = RequireCurrentInstance(L).context;
  lua_pushnumber(L, context.GetLocalValue(IdArgument(L)));
  return 1;
}

int GetString(lua_State* L) {
  CheckArgumentCount(L, 1);
  ScriptContext& context = RequireCurrentInstance(L).context;
  lua_pushstring(L, context.localStrings()->Get(IdArgument(L)).c_str());
  return 1;
}

int SetValue(lua_State* L) {
  CheckArgumentCount(L, 2);
  ScriptContext& context = RequireCurrentInstance(L).context;
  context.SetLocalValue(IdArgument(L), lua_tonumber(L, 2));
  return 0;
}

// A value with no text form (nil, a boolean, a table) stores the empty text.
int SetString(lua_State* L) {
  CheckArgumentCount(L, 2);
  ScriptContext& context = RequireCurrentInstance(L).context;
  const char* text = lua_tostring(L, 2);
  context.SetLocalString(IdArgument(L), text != nullptr ? text : "");
  return 0;
}

constexpr MmfFunction kLocalStoreFunctions[] = {
    {"GetValue", LuaShielded<GetValue>},
    {"GetString", LuaShielded<GetString>},
    {"SetValue", LuaShielded<SetValue>},
    {"SetString", LuaShielded<SetString>},
};

}  // namespace

std::span<const MmfFunction> LocalStoreFunctions() { return kLocalStoreFunctions; }

}  // namespace zelk
