#include "context/script_value.h"

#include "context/number_text.h"

namespace zelk {

ScriptValue ScriptValue::FromText(const char* value) {
  ScriptValue v;
  v.type = kText;
  if (value != nullptr) v.text = value;
  return v;
}

ScriptValue ScriptValue::FromBoolean(bool value) {
  ScriptValue v;
  v.type = kBoolean;
  v.number = value ? 1.0 : 0.0;
  return v;
}

namespace {

// Filled in place, for FromLua and for a stack taken whole because some of
// it is refused (AppendAccepted takes the rest). Always inlined: in a unit
// this small the compiler would keep the call in the loop below.
[[gnu::always_inline]] inline ScriptValue ReadValue(lua_State* L, int index, bool* accepted) {
  bool ok = true;
  ScriptValue v;
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      v.type = ScriptValue::kBoolean;
      v.number = lua_toboolean(L, index) != 0 ? 1.0 : 0.0;
      break;
    case LUA_TNUMBER:
      v.type = ScriptValue::kNumber;
      v.number = lua_tonumber(L, index);
      break;
    case LUA_TSTRING:
      v.type = ScriptValue::kText;
      v.text = lua_tolstring(L, index, nullptr);  // up to the first zero byte
      break;
    default:
      v.type = ScriptValue::kBoolean;  // false
      ok = false;
      break;
  }
  if (accepted != nullptr) *accepted = ok;
  return v;
}

}  // namespace

ScriptValue ScriptValue::FromLua(lua_State* L, int index, bool* accepted) { return ReadValue(L, index, accepted); }

TakenValues TakeValues(lua_State* L, int first) {
  TakenValues taken;
  for (int index = first, top = lua_gettop(L); index <= top; ++index) {
    bool accepted = false;
    taken.values.Append(ReadValue(L, index, &accepted));
    taken.accepted.push_back(accepted);
  }
  return taken;
}

bool AppendAccepted(lua_State* L, int first, ValueList& list) {
  std::size_t start = list.Size();
  for (int index = first, top = lua_gettop(L); index <= top; ++index) {
    switch (lua_type(L, index)) {
      case LUA_TNUMBER: list.Add(ScriptValue::kNumber, lua_tonumber(L, index)); break;
      case LUA_TBOOLEAN: list.Add(ScriptValue::kBoolean, lua_toboolean(L, index) != 0 ? 1.0 : 0.0); break;
      case LUA_TSTRING: list.Add(ScriptValue::kText, 0.0).text = lua_tolstring(L, index, nullptr); break;
      default: list.Truncate(start); return false;
    }
  }
  return true;
}

double ScriptValue::TextToNumber() const { return zelk::TextToNumber(text); }

std::string ScriptValue::ToText() const {
  return type == kText ? text : NumberToText(number);
}

bool ScriptValue::ToBoolean() const {
  if (type == kText) return !text.empty();
  // Truncation toward zero gives 0 exactly on (-1, 1); NaN and numbers
  // outside the 32-bit range fall outside it and are true.
  return !(number > -1.0 && number < 1.0);
}

void ScriptValue::PushOnto(lua_State* L) const {
  switch (type) {
    case kNumber:
      lua_pushnumber(L, number);
      break;
    case kText:
      lua_pushstring(L, text.c_str());
      break;
    case kBoolean:
      lua_pushboolean(L, number != 0.0);
      break;
    default:
      break;
  }
}

}  // namespace zelk
