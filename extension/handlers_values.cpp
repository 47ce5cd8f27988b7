#include "extension/handlers.h"
#include "host/params.h"
#include "context/export_registry.h"
#include "context/local_stores.h"
#include "values/variables.h"

namespace zelk::host {

HostWord ZELK_CALL SetNumericVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = TextParam(object);
    double value = NumberParam(object);
    SetNumericVariable(ContextOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL SetStringVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = TextParam(object);
    const char* value = TextParam(object);
    SetStringVariable(ContextOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL SetBooleanVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = TextParam(object);
    bool value = BooleanParam(object);
    SetBooleanVariable(ContextOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL ExportObjectAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    HostObjectRecord* exported = ObjectParam(object);
    std::int32_t id = IntegerParam(object);
    ExportObject(ContextOf(object), id, exported);
    return 0;
  });
}

// IDs are unsigned: -1 and 4294967295 name one entry.
HostWord ZELK_CALL SetLocalValueAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] {
    auto id = static_cast<std::uint32_t>(IntegerParam(object));
    double value = NumberParam(object);
    SetLocalValue(QuietContextOf(object), id, value);
    return 0;
  });
}

HostWord ZELK_CALL SetLocalStringAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] {
    auto id = static_cast<std::uint32_t>(IntegerParam(object));
    const char* text = TextParam(object);
    SetLocalString(QuietContextOf(object), id, text);
    return 0;
  });
}

HostWord ZELK_CALL NumericVarExpression(RunObject* object, HostWord word) {
  return NumberExpression(object, [&] {
    const char* name = ExprTextParam(object, word);
    return GetNumericVariable(ContextOf(object), name);
  });
}

HostWord ZELK_CALL StringVarExpression(RunObject* object, HostWord word) {
  return TextExpression(object, [&] {
    const char* name = ExprTextParam(object, word);
    return GetStringVariable(ContextOf(object), name);
  });
}

HostWord ZELK_CALL BooleanVarExpression(RunObject* object, HostWord word) {
  return BooleanExpression(object, [&] {
    const char* name = ExprTextParam(object, word);
    return GetBooleanVariable(ContextOf(object), name);
  });
}

HostWord ZELK_CALL LocalValExpression(RunObject* object, HostWord word) {
  return QuietNumberExpression(object, [&] {
    auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
    return GetLocalValue(QuietContextOf(object), id);
  });
}

HostWord ZELK_CALL LocalStrExpression(RunObject* object, HostWord word) {
  return QuietTextExpression(object, [&] {
    auto id = static_cast<std::uint32_t>(ExprIntegerParam(object, word));
    return GetLocalString(QuietContextOf(object), id);
  });
}

}  // namespace zelk::host
