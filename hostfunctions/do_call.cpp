#include "hostfunctions/do_call.h"

#include <string>
#include <vector>

#include "context/lua_arguments.h"
#include "context/precision_guard.h"
#include "context/protected_call.h"
#include "context/script_context.h"
#include "context/stack_room.h"
#include "host/events.h"
#include "host/run_object.h"

namespace zelk {
namespace {

// Taken before any report raises an event: an event that runs "Call
// Function" works on this very stack level and empties it.
struct Arguments {
  ValueList values;
  std::vector<bool> accepted;
};

Arguments TakeArguments(lua_State* L) {
  Arguments taken;
  for (int index = 2; index <= lua_gettop(L); ++index) {
    bool accepted = false;
    taken.values.Append(ScriptValue::FromLua(L, index, &accepted));
    taken.accepted.push_back(accepted);
  }
  return taken;
}

// Refused arguments are reported in order, each before its placeholder is
// stored, so the "On Error" of one sees the arguments before it. A call made
// while another one's "On Function" runs at this level replaces its arguments.
void StoreArguments(CallBridge& bridge, const Arguments& taken, const std::string& name) {
  bridge.frames.back().hostParameters.Clear();
  for (std::size_t i = 0; i < taken.values.Size(); ++i) {
    if (!taken.accepted[i])
      ErrorRecord::Get().Report("DoCall: Invalid parameter type at index " + std::to_string(i + 2) +
                                " in function '" + name + "'");
    bridge.frames.back().hostParameters.Append(taken.values.At(i));
  }
}

// When every argument is accepted no report can raise an event on the way,
// so they go straight into the frame, whose lists keep their room.
void StoreAcceptedArguments(lua_State* L, ValueList& parameters) {
  parameters.Clear();
  for (int index = 2, top = lua_gettop(L); index <= top; ++index)
    parameters.Append(ScriptValue::FromLua(L, index, nullptr));
}

// The event sheet runs at the host's own precision, Lua at 53 bits again after.
class HostPrecisionForEvents {
 public:
  explicit HostPrecisionForEvents(const CallBridge& bridge) { RestorePrecision(bridge.hostControlWord); }
  ~HostPrecisionForEvents() { ReenterLuaPrecision(); }
  HostPrecisionForEvents(const HostPrecisionForEvents&) = delete;
  HostPrecisionForEvents& operator=(const HostPrecisionForEvents&) = delete;
};

// A "Call Function" run by the events works on this stack level and leaves
// its own values here: only the returns go back.
int PushReturns(lua_State* L, const CallBridge& bridge) {
  lua_settop(L, 0);
  const ValueList& returns = bridge.frames.back().hostReturns;
  RequireRoom(L, returns.Size());
  for (const ScriptValue& value : returns) value.PushOnto(L);
  return lua_gettop(L);
}

int DoCallBody(lua_State* L) {
  ScriptContext* context = host::CurrentContext();
  if (context == nullptr) RaiseMessage(L, "DoCall: No current instance");
  host::RunObject* instance = ErrorRecord::Get().currentInstance();
  CallBridge& bridge = context->bridge();
  bridge.frames.back().hostReturns.Clear();
  if (lua_gettop(L) < 1 || !HasText(L, 1)) RaiseMessage(L, "DoCall: No function identifier passed");

  HostCallFrame& frame = bridge.frames.back();
  frame.functionName.assign(TextArgument(L, 1));  // up to its first zero byte
  if (ScriptValue::AcceptsAll(L, 2)) {
    StoreAcceptedArguments(L, frame.hostParameters);
  } else {
    std::string name = frame.functionName;  // the reports' events may replace it
    StoreArguments(bridge, TakeArguments(L), name);
  }
  {
    HostPrecisionForEvents precision(bridge);
    host::RaiseEvent(instance, host::kOnFunctionCode);
  }
  bridge.frames.back().hostParameters.Clear();
  return PushReturns(L, bridge);
}

}  // namespace

int DoCall(lua_State* L) { return LuaShielded<DoCallBody>(L); }

}  // namespace zelk
