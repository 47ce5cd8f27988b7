// The registry, one line per entry in index order: the order of these
// definitions is the order of registration, and so each entry's code.
#include "extension/handlers.h"

namespace zelk::extension {
namespace {

// Constructing one registers a condition as a side effect. The registry lists descriptors by
// pointer, so d belongs in an object of static storage that stays where it was built; a local or a
// copied Condition will not do.
struct Condition {
  AceDescriptor d;
  Condition(ConditionHandler h, const char* text, ParamList p) { RegisterCondition(d, h, 0, text, std::move(p)); }
};

// Works as Condition does, but on the actions' own list: codes start again at 0 for each kind, so
// c00, a00 and e00 all have code 0.
struct Action {
  AceDescriptor d;
  Action(ActionHandler h, const char* text, ParamList p) { RegisterAction(d, h, 0, text, std::move(p)); }
};

// Expressions alone take flags from their definition; conditions and actions pass a fixed 0. The
// one flag used below marks a text result.
struct Expression {
  AceDescriptor d;
  Expression(ExpressionHandler h, std::uint16_t flags, const char* text, ParamList p) {
    RegisterExpression(d, h, flags, text, std::move(p));
  }
};

// Conditions and actions describe their parameters with the kParam values, expressions with the
// kExprParam values. The two sets do not mix below: a text parameter is kText in an action but
// kString in an expression.
constexpr std::uint16_t kText = host::kParamText;
constexpr std::uint16_t kNumber = host::kParamNumber;
constexpr std::uint16_t kObject = host::kParamObject;
constexpr std::uint16_t kInt = host::kExprParamInteger;
constexpr std::uint16_t kString = host::kExprParamText;
constexpr std::uint16_t kTextResult = host::kTextExpression;

Condition c00(OnErrorCondition, "%o: On Error", MakeParams({}));
Condition c01(OnFunctionCondition, "%o: On Function %0", MakeParams({{kText, "Function Name"}}));

Action a00(RunSourceFileAction, "Run Source File %0", MakeParams({{kText, "File"}}));
Action a01(RunSourceStringAction, "Run Source String %0", MakeParams({{kText, "String"}}));
Action a02(PushNumericParameterAction, "Push Numeric Paramter: %0", MakeParams({{kNumber, "Number"}}));
Action a03(PushStringParameterAction, "Push String Parameter: %0", MakeParams({{kText, "String"}}));
// The constants above include no boolean kind, so a truth value is declared as a number, here and
// in a08 and a22.
Action a04(PushBooleanParameterAction, "Push Boolean Parameter: %0", MakeParams({{kNumber, "Boolean"}}));
Action a05(CallFunctionAction, "Call Function: %0", MakeParams({{kText, "String"}}));
Action a06(PushNumericReturnAction, "Push Numeric Return Value: %0", MakeParams({{kNumber, "Number"}}));
Action a07(PushStringReturnAction, "Push String Return Value: %0", MakeParams({{kText, "String"}}));
Action a08(PushBooleanReturnAction, "Push Boolean Return Value: %0", MakeParams({{kNumber, "Number"}}));
// Tenth action, hence code 9, the number examples/demo.cpp calls it by. One more line inserted
// above would make 9 mean Push Boolean Return Value instead.
Action a09(OpenAllLibrariesAction, "Open All Libraries", MakeParams({}));
Action a10(OpenBaseAction, "Open Base", MakeParams({}));
Action a11(OpenPackageAction, "Open 'package'", MakeParams({}));
Action a12(OpenTableAction, "Open 'table'", MakeParams({}));
Action a13(OpenIoAction, "Open 'io'", MakeParams({}));
Action a14(OpenOsAction, "Open 'os'", MakeParams({}));
Action a15(OpenStringAction, "Open 'string'", MakeParams({}));
Action a16(OpenMathAction, "Open 'math'", MakeParams({}));
Action a17(OpenDebugAction, "Open 'debug'", MakeParams({}));
Action a18(OpenBitAction, "Open 'bit'", MakeParams({}));
// Placeholders count from zero in the order of the list: %0 is the function name and %1 the
// minimum count. Reordering the list means renumbering the text as well.
Action a19(RegisterFunctionAction, "Register MMF Function %0 with %1 params", MakeParams({{kText, "Function Name"}, {kNumber, "Minimum Parameter Count"}}));
Action a20(SetNumericVariableAction, "Set Numeric Variable %0 to %1", MakeParams({{kText, "Variable Name"}, {kNumber, "Numeric Value"}}));
Action a21(SetStringVariableAction, "Set String Variable %0 to %1", MakeParams({{kText, "Variable Name"}, {kText, "String Value"}}));
Action a22(SetBooleanVariableAction, "Set Boolean Variable %0 to %1", MakeParams({{kText, "Variable Name"}, {kNumber, "Boolean Value"}}));
Action a23(ExportObjectAction, "Export Object %0 with ID %1", MakeParams({{kObject, "Object To Export"}, {kNumber, "Identifier"}}));
Action a24(SetLocalValueAction, "Set Local Storage Value %0 = %1", MakeParams({{kNumber, "Identifier"}, {kNumber, "Value"}}));
Action a25(SetLocalStringAction, "Set Local Storage String %0 = %1", MakeParams({{kNumber, "Identifier"}, {kText, "String Value"}}));
Action a26(SetScriptTimeLimitAction, "Set Script Time Limit %0", MakeParams({{kNumber, "Milliseconds"}}));
// Stands at the end although it is a variant of a01: placed right after that one it would take
// code 2 and push a02 to a26 up by one.
Action a27(RunSourceStringNamedAction, "Run Source String Named %0: %1", MakeParams({{kText, "Name"}, {kText, "String"}}));

// kTextResult goes with the names that end in a dollar sign and 0 with the others, so flag, name
// and the handler's result have to change together.
Expression e00(ErrorStringExpression, kTextResult, "ErrorString$(", MakeParams({}));
Expression e01(NumericReturnExpression, 0, "LF_NumericReturn(", MakeParams({{kInt, "1-based index"}}));
Expression e02(StringReturnExpression, kTextResult, "LF_StringReturn$(", MakeParams({{kInt, "1-based index"}}));
Expression e03(BooleanReturnExpression, 0, "LF_BooleanReturn(", MakeParams({{kInt, "1-based index"}}));
Expression e04(ReturnCountExpression, 0, "LF_ReturnCount(", MakeParams({}));
Expression e05(NumericParamExpression, 0, "MF_NumericParam(", MakeParams({{kInt, "1-based index"}}));
Expression e06(StringParamExpression, kTextResult, "MF_StringParam$(", MakeParams({{kInt, "1-based index"}}));
Expression e07(BooleanParamExpression, 0, "MF_BooleanParam(", MakeParams({{kInt, "1-based index"}}));
Expression e08(ParamCountExpression, 0, "MF_ParamCount(", MakeParams({}));
Expression e09(NumericVarExpression, 0, "NumericVar(", MakeParams({{kString, "Variable Name"}}));
Expression e10(StringVarExpression, kTextResult, "StringVar$(", MakeParams({{kString, "Variable Name"}}));
Expression e11(BooleanVarExpression, 0, "BooleanVar(", MakeParams({{kString, "Variable Name"}}));
Expression e12(LocalValExpression, 0, "LocalVal(", MakeParams({{kInt, "Value ID"}}));
Expression e13(LocalStrExpression, kTextResult, "LocalStr$(", MakeParams({{kInt, "String ID"}}));
// Close to e00 in subject, but as the second entry it would move e01 to e13 from codes 1-13 to
// 2-14.
Expression e14(ErrorDetailExpression, kTextResult, "ErrorDetail$(", MakeParams({}));

#if !defined(_WIN32)
// Where no DllMain runs, the tables are built once the registry above is
// complete: last in this translation unit. Without them the host is told
// of no entry at all.
struct ProcessAttach {
  // Objects of one translation unit are initialised in the order of their definitions, so an entry
  // defined below attach would register only after the tables were built.
  ProcessAttach() { (void)BuildHostTables(); }
} attach;
#endif

}  // namespace
}  // namespace zelk::extension
