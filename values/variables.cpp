// Lua variables by dotted name, set and read from events. The whole access,
// the walk included, runs protected: a metamethod that raises is a failed
// access, and the stack is back at its height on every path.
#include <string>

#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "context/script_context.h"

namespace zelk {
namespace {

std::string AccessFailure(const char* doing, const char* name, lua_State* L) {
  return std::string("Error ") + doing + " variable '" + name + "': " + ErrorText(L, -1);
}

// Resolves `name` and runs access(L, key) with the container on top. False
// when nothing was accessed: an empty key, or a failure, already reported.
template <class Access>
bool WithVariable(ScriptContext& context, const char* name, const char* doing, Access& access) {
  lua_State* L = context.state();
  bool accessed = false;
  auto body = [&](lua_State* state) {
    NameResolution resolved = context.ResolveNamePath(name);
    if (resolved.key.empty()) return;  // the walk left room for a key and a value
    access(state, resolved.key.c_str());
    accessed = true;
  };
  if (ProtectedCall(L, body) == 0) return accessed;
  std::string failure = AccessFailure(doing, name, L);
  lua_pop(L, 1);
  context.errors().Report(failure);
  return false;
}

// [.. t] -> [.. t t[key]], metamethods included.
void PushValue(lua_State* L, const char* key) {
  lua_pushstring(L, key);
  lua_gettable(L, -2);
}

template <class Push>
void Store(ScriptContext& context, const char* name, Push push) {
  auto store = [&](lua_State* L, const char* key) {
    push(L);
    lua_setfield(L, -2, key);
  };
  WithVariable(context, name, "setting", store);
}

}  // namespace

void ScriptContext::SetNumericVariable(const char* name, double value) {
  if (!ready_) return;
  PrecisionGuard guard(bridge_.hostControlWord);
  Store(*this, name, [value](lua_State* L) { lua_pushnumber(L, value); });
}

void ScriptContext::SetStringVariable(const char* name, const char* value) {
  if (!ready_) return;
  PrecisionGuard guard(bridge_.hostControlWord);
  Store(*this, name, [value](lua_State* L) { lua_pushstring(L, value); });
}

void ScriptContext::SetBooleanVariable(const char* name, bool value) {
  if (!ready_) return;
  PrecisionGuard guard(bridge_.hostControlWord);
  Store(*this, name, [value](lua_State* L) { lua_pushboolean(L, value); });
}

double ScriptContext::GetNumericVariable(const char* name) {
  if (!ready_) return 0;
  PrecisionGuard guard(bridge_.hostControlWord);
  bool isNumber = false;
  double number = 0;
  auto read = [&](lua_State* L, const char* key) {
    PushValue(L, key);
    isNumber = lua_isnumber(L, -1) != 0;
    if (isNumber) number = lua_tonumber(L, -1);
  };
  if (WithVariable(*this, name, "reading", read) && !isNumber) errors_->Report(std::string(name) + " not a number");
  return number;
}

// A number reads as its text form; the variable itself stays a number, as
// only the copy on the stack is converted.
std::string ScriptContext::GetStringVariable(const char* name) {
  if (!ready_) return {};
  PrecisionGuard guard(bridge_.hostControlWord);
  bool isString = false;
  std::string text;
  auto read = [&](lua_State* L, const char* key) {
    PushValue(L, key);
    isString = lua_isstring(L, -1) != 0;
    if (isString) text = lua_tostring(L, -1);  // up to the first zero byte
  };
  if (WithVariable(*this, name, "reading", read) && !isString) errors_->Report(std::string(name) + " not a string");
  return text;
}

bool ScriptContext::GetBooleanVariable(const char* name) {
  if (!ready_) return false;
  PrecisionGuard guard(bridge_.hostControlWord);
  bool truth = false;
  auto read = [&](lua_State* L, const char* key) {
    PushValue(L, key);
    truth = lua_toboolean(L, -1) != 0;
  };
  WithVariable(*this, name, "reading", read);
  return truth;
}

}  // namespace zelk
