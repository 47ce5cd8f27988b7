#include <string_view>
#include <utility>

#include "calls/call_function.h"
#include "extension/handlers.h"
#include "host/params.h"
#include "hostfunctions/register_function.h"

namespace zelk::host {
namespace {

CallBridge& BridgeOf(RunObject* object) { return ContextOf(object).bridge(); }

HostWord PushParameter(RunObject* object, ScriptValue&& value) {
  BridgeOf(object).PushParameter(std::move(value));
  return 0;
}

HostWord PushReturn(RunObject* object, ScriptValue&& value) {
  BridgeOf(object).PushReturnValue(std::move(value));
  return 0;
}

// The index is fetched before the accessor runs: its report raises events
// that evaluate other expressions.
const ScriptValue& CallResult(RunObject* object, HostWord word) {
  std::int32_t index = ExprIntegerParam(object, word);
  return BridgeOf(object).GetCallResult(index);
}

const ScriptValue& HostParameter(RunObject* object, HostWord word) {
  std::int32_t index = ExprIntegerParam(object, word);
  return BridgeOf(object).GetHostParameter(index);
}

}  // namespace

// Case and length count: "f" matches neither "F" nor "f ".
ZELK_CONDITION_BODY(OnFunctionCondition) {
  const char* wanted = TextParam(object);
  std::string_view name = BridgeOf(object).GetFunctionName();
  return name == std::string_view(wanted != nullptr ? wanted : "") ? 1 : 0;
}

ZELK_ACTION_BODY(PushNumericParameterAction) {
  return PushParameter(object, ScriptValue::FromNumber(NumberParam(object)));
}

ZELK_ACTION_BODY(PushStringParameterAction) {
  return PushParameter(object, ScriptValue::FromText(TextParam(object)));
}

ZELK_ACTION_BODY(PushBooleanParameterAction) {
  return PushParameter(object, ScriptValue::FromBoolean(BooleanParam(object)));
}

ZELK_ACTION_BODY(CallFunctionAction) {
  const char* name = TextParam(object);
  CallFunction(ContextOf(object), name != nullptr ? name : "");
  return 0;
}

ZELK_ACTION_BODY(PushNumericReturnAction) {
  return PushReturn(object, ScriptValue::FromNumber(NumberParam(object)));
}

ZELK_ACTION_BODY(PushStringReturnAction) {
  return PushReturn(object, ScriptValue::FromText(TextParam(object)));
}

ZELK_ACTION_BODY(PushBooleanReturnAction) {
  return PushReturn(object, ScriptValue::FromBoolean(BooleanParam(object)));
}

ZELK_ACTION_BODY(RegisterFunctionAction) {
  const char* name = TextParam(object);
  std::int32_t minimumCount = IntegerParam(object);
  RegisterFunction(ContextOf(object), name, minimumCount);
  return 0;
}

ZELK_FLOAT_EXPRESSION_BODY(NumericReturnExpression) {
  BeginExpression(object);
  return FloatResult(object, CallResult(object, word).ToNumber());
}

ZELK_TEXT_EXPRESSION_BODY(StringReturnExpression) {
  BeginExpression(object);
  return TextResult(object, CallResult(object, word).ToText());
}

ZELK_EXPRESSION_BODY(BooleanReturnExpression) {
  BeginExpression(object);
  return BooleanResult(object, CallResult(object, word).ToBoolean());
}

ZELK_EXPRESSION_BODY(ReturnCountExpression) {
  (void)word;
  BeginExpression(object);
  return IntegerResult(object, static_cast<std::int32_t>(BridgeOf(object).GetCallResultCount()));
}

ZELK_FLOAT_EXPRESSION_BODY(NumericParamExpression) {
  BeginExpression(object);
  return FloatResult(object, HostParameter(object, word).ToNumber());
}

ZELK_TEXT_EXPRESSION_BODY(StringParamExpression) {
  BeginExpression(object);
  return TextResult(object, HostParameter(object, word).ToText());
}

ZELK_EXPRESSION_BODY(BooleanParamExpression) {
  BeginExpression(object);
  return BooleanResult(object, HostParameter(object, word).ToBoolean());
}

ZELK_EXPRESSION_BODY(ParamCountExpression) {
  (void)word;
  BeginExpression(object);
  return IntegerResult(object, BridgeOf(object).GetHostParameterCount());
}

}  // namespace zelk::host
