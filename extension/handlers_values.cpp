/*
 * Lets the host write and read the extension's stored values: actions take their parameters from
 * the object and pass them to a store, and expressions look a value up by name or ID and return
 * it. Each body runs as a lambda inside a wrapper, so that an exception is dealt with there and
 * does not unwind into the host. Named variables and exported objects go through OwnerOf, while
 * local values and strings use the Quiet forms of both the wrapper and the owner lookup.
 */
#include "extension/handlers.h"
#include "host/params.h"
#include "context/export_registry.h"
#include "context/local_stores.h"
#include "values/variables.h"

namespace zelk::extension {

HostWord ZELK_CALL SetNumericVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = host::TextParam(object);
    double value = host::NumberParam(object);
    SetNumericVariable(OwnerOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL SetStringVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    // The two reads look alike but give successive parameters, first the name, then the value.
    // They must stay separate statements in this order, since C++ does not specify the order in
    // which a call's arguments are evaluated.
    const char* name = host::TextParam(object);
    const char* value = host::TextParam(object);
    SetStringVariable(OwnerOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL SetBooleanVariableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = host::TextParam(object);
    bool value = host::BooleanParam(object);
    SetBooleanVariable(OwnerOf(object), name, value);
    return 0;
  });
}

HostWord ZELK_CALL ExportObjectAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    HostObjectRecord* exported = host::ObjectParam(object);
    // The ID stays signed here, unlike those of the local values and strings.
    std::int32_t id = host::IntegerParam(object);
    ExportObject(OwnerOf(object), id, exported);
    return 0;
  });
}

// IDs are unsigned: -1 and 4294967295 name one entry.
HostWord ZELK_CALL SetLocalValueAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] {
    auto id = static_cast<std::uint32_t>(host::IntegerParam(object));
    double value = host::NumberParam(object);
    SetLocalValue(QuietOwnerOf(object), id, value);
    return 0;
  });
}

HostWord ZELK_CALL SetLocalStringAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] {
    // Converted as in SetLocalValueAction: -1 becomes 4294967295, and LocalStrExpression converts
    // alike, so it looks under the same key.
    auto id = static_cast<std::uint32_t>(host::IntegerParam(object));
    const char* text = host::TextParam(object);
    SetLocalString(QuietOwnerOf(object), id, text);
    return 0;
  });
}

HostWord ZELK_CALL NumericVarExpression(RunObject* object, HostWord word) {
  return NumberExpression(object, [&] {
    // Expressions read their parameter with the word the host passed in, which the actions leave
    // unnamed and unused.
    const char* name = host::ExprTextParam(object, word);
    return GetNumericVariable(OwnerOf(object), name);
  });
}

HostWord ZELK_CALL StringVarExpression(RunObject* object, HostWord word) {
  return TextExpression(object, [&] {
    const char* name = host::ExprTextParam(object, word);
    return GetStringVariable(OwnerOf(object), name);
  });
}

HostWord ZELK_CALL BooleanVarExpression(RunObject* object, HostWord word) {
  return BooleanExpression(object, [&] {
    const char* name = host::ExprTextParam(object, word);
    return GetBooleanVariable(OwnerOf(object), name);
  });
}

HostWord ZELK_CALL LocalValExpression(RunObject* object, HostWord word) {
  return QuietNumberExpression(object, [&] {
    // Must match the conversion in SetLocalValueAction, or a value stored under a negative ID
    // would not be found again.
    auto id = static_cast<std::uint32_t>(host::ExprIntegerParam(object, word));
    return GetLocalValue(QuietOwnerOf(object), id);
  });
}

HostWord ZELK_CALL LocalStrExpression(RunObject* object, HostWord word) {
  return QuietTextExpression(object, [&] {
    auto id = static_cast<std::uint32_t>(host::ExprIntegerParam(object, word));
    return GetLocalString(QuietOwnerOf(object), id);
  });
}

}  // namespace zelk::extension
