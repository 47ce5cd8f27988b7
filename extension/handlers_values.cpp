#include "extension/handlers.h"
#include "host/params.h"
#include "context/export_registry.h"
#include "context/local_stores.h"
#include "values/variables.h"

namespace zelk::host {

ZELK_ACTION_BODY(SetNumericVariableAction) {
  const char* name = TextParam(object);
  double value = NumberParam(object);
  SetNumericVariable(ContextOf(object), name, value);
  return 0;
}

ZELK_ACTION_BODY(SetStringVariableAction) {
  const char* name = TextParam(object);
  const char* value = TextParam(object);
  SetStringVariable(ContextOf(object), name, value);
  return 0;
}

ZELK_ACTION_BODY(SetBooleanVariableAction) {
  const char* name = TextParam(object);
  bool value = BooleanParam(object);
  SetBooleanVariable(ContextOf(object), name, value);
  return 0;
}

ZELK_ACTION_BODY(ExportObjectAction) {
  HostObjectRecord* exported = ObjectParam(object);
  std::int32_t id = IntegerParam(object);
  ExportObject(ContextOf(object), id, exported);
  return 0;
}

// IDs are unsigned: -1 and 4294967295 name one entry.
ZELK_ACTION_BODY(SetLocalValueAction) {
  auto id = static_cast<std::uint32_t>(IntegerParam(object));
  double value = NumberParam(object);
  SetLocalValue(ContextOf(object), id, value);
  return 0;
}

ZELK_ACTION_BODY(SetLocalStringAction) {
  auto id = static_cast<std::uint32_t>(IntegerParam(object));
  const char* text = TextParam(object);
  SetLocalString(ContextOf(object), id, text);
  return 0;
}

ZELK_FLOAT_EXPRESSION_BODY(NumericVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return FloatResult(object, GetNumericVariable(ContextOf(object), name));
}

ZELK_TEXT_EXPRESSION_BODY(StringVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return TextResult(object, GetStringVariable(ContextOf(object), name));
}

ZELK_EXPRESSION_BODY(BooleanVarExpression) {
  BeginExpression(object);
  const char* name = ExprTextParam(object, word);
  return BooleanResult(object, GetBooleanVariable(ContextOf(object), name));
}

ZELK_FLOAT_EXPRESSION_BODY(LocalValExpression) {
  BeginExpression(object);
  auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
  return FloatResult(object, GetLocalValue(ContextOf(object), id));
}

ZELK_TEXT_EXPRESSION_BODY(LocalStrExpression) {
  BeginExpression(object);
  auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
  return TextResult(object, GetLocalString(ContextOf(object), id));
}

}  // namespace zelk::host
