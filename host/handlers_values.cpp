/*
 * Lets the host's events set and read script variables, keep numbers and texts under ids, and hand
 * objects to scripts. Actions fetch their parameters from the host and pass them to the script
 * context of the instance; expressions look a name or id up there and return the answer through a
 * result helper. No state is kept here: it all goes through ContextOf.
 */
#include "context/script_context.h"
#include "host/handlers.h"
#include "host/params.h"

namespace zelk::host {

ZELK_ACTION_BODY(SetNumericVariableAction) {
  // Parameters are fetched into locals one by one, since C++ leaves the order of evaluating call
  // arguments open.
  const char* name = TextParam(object);
  double value = NumberParam(object);
  ContextOf(object).SetNumericVariable(name, value);
  return 0;
}

ZELK_ACTION_BODY(SetStringVariableAction) {
  const char* name = TextParam(object);
  // The same call that gave the name now gives the value, so the order of these two lines decides
  // which is which.
  const char* value = TextParam(object);
  ContextOf(object).SetStringVariable(name, value);
  return 0;
}

ZELK_ACTION_BODY(SetBooleanVariableAction) {
  const char* name = TextParam(object);
  bool value = BooleanParam(object);
  ContextOf(object).SetBooleanVariable(name, value);
  return 0;
}

ZELK_ACTION_BODY(ExportObjectAction) {
  // The object is fetched before the id, though ExportObject takes the id first.
  HostObjectRecord* exported = ObjectParam(object);
  std::int32_t id = IntegerParam(object);
  ContextOf(object).ExportObject(id, exported);
  return 0;
}

// IDs are unsigned: -1 and 4294967295 name one entry.
ZELK_ACTION_BODY(SetLocalValueAction) {
  auto id = static_cast<std::uint32_t>(IntegerParam(object));
  double value = NumberParam(object);
  ContextOf(object).SetLocalValue(id, value);
  return 0;
}

ZELK_ACTION_BODY(SetLocalStringAction) {
  auto id = static_cast<std::uint32_t>(IntegerParam(object));
  const char* text = TextParam(object);
  ContextOf(object).SetLocalString(id, text);
  return 0;
}

ZELK_EXPRESSION_BODY(NumericVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return FloatResult(object, ContextOf(object).GetNumericVariable(name));
}

ZELK_EXPRESSION_BODY(StringVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return TextResult(object, ContextOf(object).GetStringVariable(name));
}

ZELK_EXPRESSION_BODY(BooleanVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return BooleanResult(object, ContextOf(object).GetBooleanVariable(name));
}

ZELK_EXPRESSION_BODY(LocalValExpression) {
  BeginExpression(object);
  // Converted as in SetLocalValueAction, so that -2 becomes 4294967294 both when storing and when
  // reading.
  auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
  return FloatResult(object, ContextOf(object).GetLocalValue(id));
}

ZELK_EXPRESSION_BODY(LocalStrExpression) {
  BeginExpression(object);
  auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
  return TextResult(object, ContextOf(object).GetLocalString(id));
}

}  // namespace zelk::host
