// Placeholders for the handlers and workers whose files have not landed yet;
// each is replaced by the real definition when it does.
#include "context/script_context.h"
#include "host/handlers.h"

// A weak definition yields to an ordinary one of the same name at link time, with no duplicate
// symbol error. A handler's real file can so be added while its line here still stands, and names
// without one still link.
#define ZELK_PENDING __attribute__((weak))

namespace zelk {

// Returning 0 tells Lua that the call left no results, so a script that uses its value gets nil.
ZELK_PENDING int DoCall(lua_State*) { return 0; }

// Indexing the empty table gives nil, where indexing an absent global would raise an error;
// calling a field of it still fails.
ZELK_PENDING void MmfLibrary::Install() {
  lua_newtable(L_);
  // Pops the table, so the stack is as high as before the call.
  lua_setglobal(L_, "mmf");
}

namespace host {

ZELK_PENDING ZELK_CONDITION(OnFunctionCondition) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushNumericParameterAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushStringParameterAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushBooleanParameterAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(CallFunctionAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushNumericReturnAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushStringReturnAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(PushBooleanReturnAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(RegisterFunctionAction) { (void)object; return 0; }
// This action and the five after it are also defined in host/handlers_values.cpp, whose
// definitions win when both files are linked.
ZELK_PENDING ZELK_ACTION(SetNumericVariableAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(SetStringVariableAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(SetBooleanVariableAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(ExportObjectAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(SetLocalValueAction) { (void)object; return 0; }
ZELK_PENDING ZELK_ACTION(SetLocalStringAction) { (void)object; return 0; }
// The void casts only keep the compiler quiet about unused arguments.
ZELK_PENDING ZELK_EXPRESSION(NumericReturnExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(StringReturnExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(BooleanReturnExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(ReturnCountExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(NumericParamExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(StringParamExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(BooleanParamExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(ParamCountExpression) { (void)object; (void)word; return 0; }
// The five expressions from here on have their definitions in host/handlers_values.cpp too.
ZELK_PENDING ZELK_EXPRESSION(NumericVarExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(StringVarExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(BooleanVarExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(LocalValExpression) { (void)object; (void)word; return 0; }
ZELK_PENDING ZELK_EXPRESSION(LocalStrExpression) { (void)object; (void)word; return 0; }

}  // namespace host
}  // namespace zelk
