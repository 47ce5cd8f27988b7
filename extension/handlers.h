#pragma once
// Every handler the host calls through the jump tables. Each fetches its
// parameters, converts them and forwards them to one worker.
#include <exception>

#include "extension/registry.h"
#include "extension/script_context.h"
#include "host/params.h"

namespace zelk::host {

// No exception of ours may reach the host: one that escapes a handler's body
// (only an allocation can throw) ends the handler with 0. Each handler is
// an entry on its instance's context, which outlives a destruction in the
// events it raises until the handler returns.
template <class Body>
HostWord Shielded(Body body, RunObject* object) {
  ContextEntry entry(ContextAt(object), object);
  try {
    return body(object);
  } catch (const std::exception&) {
    return 0;
  }
}

// An expression that fails still answers in its own kind: the host reads a
// text result through its address.
inline HostWord NoInteger(RunObject* object) { return IntegerResult(object, 0); }
inline HostWord NoNumber(RunObject* object) { return FloatResult(object, 0); }
inline HostWord NoText(RunObject* object) { return BorrowedTextResult(object, ""); }

template <HostWord (*Fallback)(RunObject*), class Body>
HostWord ShieldedExpression(Body body, RunObject* object, HostWord word) {
  ContextEntry entry(ContextAt(object), object);
  try {
    return body(object, word);
  } catch (const std::exception&) {
    return Fallback(object);
  }
}

}  // namespace zelk::host

#define ZELK_CONDITION(name) HostWord ZELK_CALL name(RunObject* object, HostWord, HostWord)
#define ZELK_ACTION(name) HostWord ZELK_CALL name(RunObject* object, HostWord, HostWord)
#define ZELK_EXPRESSION(name) HostWord ZELK_CALL name(RunObject* object, HostWord word)

// Definitions: the body runs shielded.
#define ZELK_CONDITION_BODY(name)                                                   \
  static HostWord name##Body(RunObject* object);                                    \
  ZELK_CONDITION(name) { return Shielded(name##Body, object); }                     \
  static HostWord name##Body(RunObject* object)
#define ZELK_ACTION_BODY(name)                                                      \
  static HostWord name##Body(RunObject* object);                                    \
  ZELK_ACTION(name) { return Shielded(name##Body, object); }                        \
  static HostWord name##Body(RunObject* object)
#define ZELK_EXPRESSION_BODY_OF(fallback, name)                                     \
  static HostWord name##Body(RunObject* object, HostWord word);                     \
  ZELK_EXPRESSION(name) { return ShieldedExpression<fallback>(name##Body, object, word); } \
  static HostWord name##Body(RunObject* object, HostWord word)
#define ZELK_EXPRESSION_BODY(name) ZELK_EXPRESSION_BODY_OF(NoInteger, name)
#define ZELK_FLOAT_EXPRESSION_BODY(name) ZELK_EXPRESSION_BODY_OF(NoNumber, name)
#define ZELK_TEXT_EXPRESSION_BODY(name) ZELK_EXPRESSION_BODY_OF(NoText, name)

namespace zelk::host {

// Conditions.
ZELK_CONDITION(OnErrorCondition);
ZELK_CONDITION(OnFunctionCondition);

// Actions: scripts and libraries.
ZELK_ACTION(RunSourceFileAction);
ZELK_ACTION(RunSourceStringAction);
ZELK_ACTION(OpenAllLibrariesAction);
ZELK_ACTION(OpenBaseAction);
ZELK_ACTION(OpenPackageAction);
ZELK_ACTION(OpenTableAction);
ZELK_ACTION(OpenIoAction);
ZELK_ACTION(OpenOsAction);
ZELK_ACTION(OpenStringAction);
ZELK_ACTION(OpenMathAction);
ZELK_ACTION(OpenDebugAction);
ZELK_ACTION(OpenBitAction);

// Actions: calls both ways.
ZELK_ACTION(PushNumericParameterAction);
ZELK_ACTION(PushStringParameterAction);
ZELK_ACTION(PushBooleanParameterAction);
ZELK_ACTION(CallFunctionAction);
ZELK_ACTION(PushNumericReturnAction);
ZELK_ACTION(PushStringReturnAction);
ZELK_ACTION(PushBooleanReturnAction);
ZELK_ACTION(RegisterFunctionAction);

// Actions: shared values and exports.
ZELK_ACTION(SetNumericVariableAction);
ZELK_ACTION(SetStringVariableAction);
ZELK_ACTION(SetBooleanVariableAction);
ZELK_ACTION(ExportObjectAction);
ZELK_ACTION(SetLocalValueAction);
ZELK_ACTION(SetLocalStringAction);

// Expressions.
ZELK_EXPRESSION(ErrorStringExpression);
ZELK_EXPRESSION(NumericReturnExpression);
ZELK_EXPRESSION(StringReturnExpression);
ZELK_EXPRESSION(BooleanReturnExpression);
ZELK_EXPRESSION(ReturnCountExpression);
ZELK_EXPRESSION(NumericParamExpression);
ZELK_EXPRESSION(StringParamExpression);
ZELK_EXPRESSION(BooleanParamExpression);
ZELK_EXPRESSION(ParamCountExpression);
ZELK_EXPRESSION(NumericVarExpression);
ZELK_EXPRESSION(StringVarExpression);
ZELK_EXPRESSION(BooleanVarExpression);
ZELK_EXPRESSION(LocalValExpression);
ZELK_EXPRESSION(LocalStrExpression);
ZELK_EXPRESSION(ErrorDetailExpression);

}  // namespace zelk::host
