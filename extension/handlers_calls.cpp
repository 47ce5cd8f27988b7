/*
 * Carries values both ways between the host's events and an instance's Lua functions. The handlers
 * turn the host's parameters into a ScriptValue or an index and hand them to the CallFrames of the
 * instance's context, the state that links one handler to the next; CallFunction and
 * RegisterFunction get the context itself. Parameters are queued before the call, and its results
 * are read by index after it. All handlers but the three parameter pushes run as entries on the
 * context.
 */
#include <string_view>
#include <utility>

#include "calls/call_function.h"
#include "extension/handlers.h"
#include "host/params.h"
#include "hostfunctions/register_function.h"

namespace zelk::extension {
namespace {

// For handlers that run as entries, whose wrapper keeps the context alive; the quiet pushes go
// through QuietOwnerOf instead.
CallFrames& FramesOf(RunObject* object) { return OwnerOf(object).frames(); }

// Queuing a parameter reports nothing: its handlers are quiet.
HostWord PushParameter(RunObject* object, ScriptValue&& value) {
  // A record without a context yields the Unready() owner, so there are frames to call in that
  // case too.
  QuietOwnerOf(object).frames().PushParameter(std::move(value));
  return 0;
}

HostWord PushReturn(RunObject* object, ScriptValue&& value) {
  FramesOf(object).PushReturnValue(std::move(value));
  return 0;
}

// The index is fetched before the accessor runs: its report raises events
// that evaluate other expressions.
const ScriptValue& CallResult(RunObject* object, HostWord word) {
  std::int32_t index = host::ExprIntegerParam(object, word);
  return FramesOf(object).GetCallResult(index);
}

const ScriptValue& HostParameter(RunObject* object, HostWord word) {
  std::int32_t index = host::ExprIntegerParam(object, word);
  return FramesOf(object).GetHostParameter(index);
}

}  // namespace

// Case and length count: "f" matches neither "F" nor "f ".
HostWord ZELK_CALL OnFunctionCondition(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* wanted = host::TextParam(object);
    std::string_view name = FramesOf(object).GetFunctionName();
    // A null text counts as empty, since a string_view must not be built from null: with "f" as
    // the name, null compares "f" with "" and answers 0.
    return name == std::string_view(wanted != nullptr ? wanted : "") ? 1 : 0;
  });
}

HostWord ZELK_CALL PushNumericParameterAction(RunObject* object, HostWord, HostWord) {
  // The parameter is fetched inside the body, so that an exception there too ends as a memory
  // report and the answer 0.
  return QuietZeroIfThrown([&] { return PushParameter(object, ScriptValue::FromNumber(host::NumberParam(object))); });
}

HostWord ZELK_CALL PushStringParameterAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] { return PushParameter(object, ScriptValue::FromText(host::TextParam(object))); });
}

HostWord ZELK_CALL PushBooleanParameterAction(RunObject* object, HostWord, HostWord) {
  return QuietZeroIfThrown([&] { return PushParameter(object, ScriptValue::FromBoolean(host::BooleanParam(object))); });
}

HostWord ZELK_CALL CallFunctionAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = host::TextParam(object);
    // The answer is 0 however the call went; what it returned is read from the frames by the
    // return expressions.
    CallFunction(OwnerOf(object), name != nullptr ? name : "");
    return 0;
  });
}

HostWord ZELK_CALL PushNumericReturnAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return PushReturn(object, ScriptValue::FromNumber(host::NumberParam(object))); });
}

HostWord ZELK_CALL PushStringReturnAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return PushReturn(object, ScriptValue::FromText(host::TextParam(object))); });
}

HostWord ZELK_CALL PushBooleanReturnAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return PushReturn(object, ScriptValue::FromBoolean(host::BooleanParam(object))); });
}

HostWord ZELK_CALL RegisterFunctionAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    const char* name = host::TextParam(object);
    // Fetched second because the host's parameters come one after another: with the two lines
    // swapped, the name would be read as a number.
    std::int32_t minimumCount = host::IntegerParam(object);
    RegisterFunction(OwnerOf(object), name, minimumCount);
    return 0;
  });
}

HostWord ZELK_CALL NumericReturnExpression(RunObject* object, HostWord word) {
  // The expression picks the conversion, whatever kind of value was stored. The index is fetched
  // only once the wrapper has begun the host's expression.
  return NumberExpression(object, [&] { return CallResult(object, word).ToNumber(); });
}

HostWord ZELK_CALL StringReturnExpression(RunObject* object, HostWord word) {
  return TextExpression(object, [&] { return CallResult(object, word).ToText(); });
}

HostWord ZELK_CALL BooleanReturnExpression(RunObject* object, HostWord word) {
  return BooleanExpression(object, [&] { return CallResult(object, word).ToBoolean(); });
}

HostWord ZELK_CALL ReturnCountExpression(RunObject* object, HostWord) {
  // There is no index to fetch, so the word goes unused, but the wrapper still begins the
  // expression.
  return IntegerExpression(object, [&] { return static_cast<std::int32_t>(FramesOf(object).GetCallResultCount()); });
}

HostWord ZELK_CALL NumericParamExpression(RunObject* object, HostWord word) {
  return NumberExpression(object, [&] { return HostParameter(object, word).ToNumber(); });
}

HostWord ZELK_CALL StringParamExpression(RunObject* object, HostWord word) {
  return TextExpression(object, [&] { return HostParameter(object, word).ToText(); });
}

HostWord ZELK_CALL BooleanParamExpression(RunObject* object, HostWord word) {
  return BooleanExpression(object, [&] { return HostParameter(object, word).ToBoolean(); });
}

HostWord ZELK_CALL ParamCountExpression(RunObject* object, HostWord) {
  return IntegerExpression(object, [&] { return FramesOf(object).GetHostParameterCount(); });
}

}  // namespace zelk::extension
