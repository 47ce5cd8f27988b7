// Lua variables by dotted name, set and read from events. The whole access,
// the walk included, runs protected: a metamethod that raises is a failed
// access, and the stack is back at its height on every path.
#include "values/variables.h"

#include "context/name_path.h"
#include "context/precision_guard.h"
#include "context/protected_call.h"

namespace zelk {
namespace {

std::string AccessFailure(const char* doing, const char* name, lua_State* L) {
  return std::string("Error ") + doing + " variable '" + name + "': " + ErrorText(L, -1);
}

// Resolves `name` and runs access(L, key) with the container on top. False
// when nothing was accessed: an empty key, or a failure, reported once the
// protected run is over.
template <class Access>
bool WithVariable(ScriptContext& context, const char* name, const char* doing, Access& access) {
  lua_State* L = context.state();
  bool accessed = false;
  std::string failure;
  auto body = [&](lua_State* state) {
    NameResolution resolved = ResolveNamePath(context, name);
    if (!resolved.ok) {
      failure = std::move(resolved.failure);
      return;
    }
    if (resolved.key.empty()) return;  // the walk left room for a key and a value
    access(state, resolved.key);
    accessed = true;
  };
  if (ProtectedCall(L, body) != 0) {
    if (failure.empty()) failure = AccessFailure(doing, name, L);
    lua_pop(L, 1);
  }
  if (failure.empty()) return accessed;
  context.errors().Report(failure);
  return false;
}

// [.. t] -> [.. t t[key]], metamethods included. Keys go by their length,
// which the walk already knows.
void PushValue(lua_State* L, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  lua_gettable(L, -2);
}

template <class Push>
void Store(ScriptContext& context, const char* name, Push push) {
  auto store = [&](lua_State* L, std::string_view key) {  // lua_setfield, by length
    lua_pushlstring(L, key.data(), key.size());
    push(L);
    lua_settable(L, -3);
  };
  WithVariable(context, name, "setting", store);
}

}  // namespace

void SetNumericVariable(ScriptContext& context, const char* name, double value) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.bridge().hostControlWord);
  Store(context, name, [value](lua_State* L) { lua_pushnumber(L, value); });
}

void SetStringVariable(ScriptContext& context, const char* name, const char* value) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.bridge().hostControlWord);
  Store(context, name, [value](lua_State* L) { lua_pushstring(L, value); });
}

void SetBooleanVariable(ScriptContext& context, const char* name, bool value) {
  if (!context.ready()) return;
  PrecisionGuard guard(context.bridge().hostControlWord);
  Store(context, name, [value](lua_State* L) { lua_pushboolean(L, value); });
}

double GetNumericVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return 0;
  PrecisionGuard guard(context.bridge().hostControlWord);
  bool isNumber = false;
  double number = 0;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    isNumber = lua_isnumber(L, -1) != 0;
    if (isNumber) number = lua_tonumber(L, -1);
  };
  if (WithVariable(context, name, "reading", read) && !isNumber) context.errors().Report(std::string(name) + " not a number");
  return number;
}

// A number reads as its text form; the variable itself stays a number, as
// only the copy on the stack is converted.
std::string GetStringVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return {};
  PrecisionGuard guard(context.bridge().hostControlWord);
  bool isString = false;
  std::string text;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    isString = lua_isstring(L, -1) != 0;
    if (isString) text = lua_tostring(L, -1);  // up to the first zero byte
  };
  if (WithVariable(context, name, "reading", read) && !isString) context.errors().Report(std::string(name) + " not a string");
  return text;
}

bool GetBooleanVariable(ScriptContext& context, const char* name) {
  if (!context.ready()) return false;
  PrecisionGuard guard(context.bridge().hostControlWord);
  bool truth = false;
  auto read = [&](lua_State* L, std::string_view key) {
    PushValue(L, key);
    truth = lua_toboolean(L, -1) != 0;
  };
  WithVariable(context, name, "reading", read);
  return truth;
}

}  // namespace zelk
