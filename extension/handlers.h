#pragma once
// Every handler the host calls through the jump tables. Each fetches its
// parameters, converts them and forwards them to one worker, inside
// ZeroIfThrown or, for an expression, the wrapper of its result's kind.
#include <exception>
#include <type_traits>

#include "extension/registry.h"
#include "extension/context_owner.h"
#include "host/params.h"

namespace zelk::extension {

// The host's words, in which every handler and table speaks.
using host::HostWord;
using host::RunObject;

// No exception of ours may reach the host: one that escapes a handler's body
// (only an allocation can throw) is reported as memory running short, and
// ends the handler with its fallback answer.
template <HostWord (*Fallback)(RunObject*), class Body>
HostWord AnswerOrFallback(RunObject* object, Body& body) {
  try {
    return body();
  } catch (const std::exception&) {
    ErrorRecord::Get().ReportOutOfMemory();
    return Fallback(object);
  }
}

// A condition's or an action's answer when its body threw.
inline HostWord NoAnswer(RunObject*) { return 0; }

// An expression that fails still answers in its own kind: the host reads a
// text result through its address.
inline HostWord NoInteger(RunObject* object) { return host::IntegerResult(object, 0); }
inline HostWord NoNumber(RunObject* object) { return host::FloatResult(object, 0); }
inline HostWord NoText(RunObject* object) { return host::BorrowedTextResult(object, ""); }

// Each handler is an entry on its instance's context, which outlives a
// destruction in the events it raises until the handler returns.
template <HostWord (*Fallback)(RunObject*), class Body>
HostWord FallbackIfThrown(RunObject* object, Body body) {
  ContextEntry entry(OwnerAt(object), object);
  EntryHeightCheck height(OwnerAt(object), entry);
  return AnswerOrFallback<Fallback>(object, body);
}

template <class Body>
HostWord ZeroIfThrown(RunObject* object, Body body) {
  return FallbackIfThrown<NoAnswer>(object, body);
}

// Expressions, one wrapper per kind of result, which sets it and gives the
// fallback of the same kind, so that a text expression cannot fall back to
// a number. Each begins the host's expression first; body() fetches the
// parameters and returns the value.
template <class Body>
HostWord NumberExpression(RunObject* object, Body body) {
  return FallbackIfThrown<NoNumber>(object, [&] {
    host::BeginExpression(object);
    return host::FloatResult(object, body());
  });
}

template <class Body>
HostWord IntegerExpression(RunObject* object, Body body) {
  return FallbackIfThrown<NoInteger>(object, [&] {
    host::BeginExpression(object);
    return host::IntegerResult(object, body());
  });
}

// A truth is an integer result, 1 or 0.
template <class Body>
HostWord BooleanExpression(RunObject* object, Body body) {
  return FallbackIfThrown<NoInteger>(object, [&] {
    host::BeginExpression(object);
    return host::BooleanResult(object, body());
  });
}

// A text copied into a host buffer, or one returned in place when body()
// gives its address (a text that lives on, as the error record's).
template <class Body>
HostWord TextExpression(RunObject* object, Body body) {
  return FallbackIfThrown<NoText>(object, [&] {
    host::BeginExpression(object);
    if constexpr (std::is_same_v<decltype(body()), const char*>) {
      return host::BorrowedTextResult(object, body());
    } else {
      return host::TextResult(object, body());
    }
  });
}

// A quiet handler runs no Lua and raises no event, so its instance cannot
// go while it runs: it is no entry, and takes its context as the record
// holds it. Whether the instance went would be asked of a call further out,
// whose instance a new one at the same address may have replaced.
inline ContextOwner& QuietOwnerOf(RunObject* object) {
  ContextOwner* context = OwnerAt(object);
  return context != nullptr ? *context : ContextOwner::Unready();
}

inline HostWord QuietNoNumber(RunObject* object) { return host::QuietFloatResult(object, 0); }
inline HostWord QuietNoText(RunObject* object) { return host::QuietTextResult(object, ""); }

template <HostWord (*Fallback)(RunObject*), class Body>
HostWord QuietFallbackIfThrown(RunObject* object, Body body) {
  return AnswerOrFallback<Fallback>(object, body);
}

template <class Body>
HostWord QuietNumberExpression(RunObject* object, Body body) {
  return QuietFallbackIfThrown<QuietNoNumber>(object, [&] {
    host::BeginExpression(object);
    return host::QuietFloatResult(object, body());
  });
}

template <class Body>
HostWord QuietTextExpression(RunObject* object, Body body) {
  return QuietFallbackIfThrown<QuietNoText>(object, [&] {
    host::BeginExpression(object);
    return host::QuietTextResult(object, body());
  });
}

template <class Body>
HostWord QuietZeroIfThrown(Body body) {
  return AnswerOrFallback<NoAnswer>(nullptr, body);
}

// Conditions.
HostWord ZELK_CALL OnErrorCondition(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OnFunctionCondition(RunObject* object, HostWord word1, HostWord word2);

// Actions: scripts and libraries.
HostWord ZELK_CALL RunSourceFileAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL RunSourceStringAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL RunSourceStringNamedAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL SetScriptTimeLimitAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenAllLibrariesAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenBaseAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenPackageAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenTableAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenIoAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenOsAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenStringAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenMathAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenDebugAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL OpenBitAction(RunObject* object, HostWord word1, HostWord word2);

// Actions: calls both ways.
HostWord ZELK_CALL PushNumericParameterAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL PushStringParameterAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL PushBooleanParameterAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL CallFunctionAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL PushNumericReturnAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL PushStringReturnAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL PushBooleanReturnAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL RegisterFunctionAction(RunObject* object, HostWord word1, HostWord word2);

// Actions: shared values and exports.
HostWord ZELK_CALL SetNumericVariableAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL SetStringVariableAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL SetBooleanVariableAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL ExportObjectAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL SetLocalValueAction(RunObject* object, HostWord word1, HostWord word2);
HostWord ZELK_CALL SetLocalStringAction(RunObject* object, HostWord word1, HostWord word2);

// Expressions.
HostWord ZELK_CALL ErrorStringExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL NumericReturnExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL StringReturnExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL BooleanReturnExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL ReturnCountExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL NumericParamExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL StringParamExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL BooleanParamExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL ParamCountExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL NumericVarExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL StringVarExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL BooleanVarExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL LocalValExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL LocalStrExpression(RunObject* object, HostWord word);
HostWord ZELK_CALL ErrorDetailExpression(RunObject* object, HostWord word);

}  // namespace zelk::extension
