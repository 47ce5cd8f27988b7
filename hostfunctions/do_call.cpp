#include "hostfunctions/do_call.h"

#include <string>

#include "context/script_context.h"
#include "lua/lua_arguments.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/run_chain.h"
#include "lua/script_hook.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"
#include "host/events.h"
#include "host/instances.h"
#include "host/run_object.h"

namespace zelk {
namespace {

// Refused arguments are reported in order, each before its placeholder is
// stored, so the "On Error" of one sees the arguments before it. They are
// all taken first: an event that runs "Call Function" works on this very
// stack level and empties it. A call made while another one's "On Function"
// runs at this level replaces its arguments.
// Each report's detail is the traceback of the Lua code that made the call,
// taken again for each: the "On Error" of one may run Lua.
void StoreArguments(lua_State* L, CallFrames& frames, const TakenValues& taken, const std::string& name) {
  frames.Top().hostParameters.Clear();
  for (std::size_t i = 0; i < taken.values.Size(); ++i) {
    if (!taken.accepted[i]) {
      CollectTraceback(L, 1);
      ErrorRecord::Get().Report("DoCall: Invalid parameter type at index " + std::to_string(i + 2) +
                                    " in function '" + name + "'",
                                LastTraceback());
    }
    frames.Top().hostParameters.Append(taken.values.At(i));
  }
}

// The event sheet runs at the host's own precision, Lua at 53 bits again after.
class HostPrecisionForEvents {
 public:
  explicit HostPrecisionForEvents(ScriptContext& context) { RestorePrecision(context.hostControlWord()); }
  ~HostPrecisionForEvents() { ReenterLuaPrecision(); }
  HostPrecisionForEvents(const HostPrecisionForEvents&) = delete;
  HostPrecisionForEvents& operator=(const HostPrecisionForEvents&) = delete;
};

// The events' work on this stack level left it as they found it, empty
// (every entry puts the stack back at its height): only the returns go back.
int PushReturns(lua_State* L, const CallFrames& frames) {
  const ValueList& returns = frames.Top().hostReturns;
  RequireRoom(L, returns.Size());
  int pushed = 0;
  for (const ScriptValue& value : returns) {
    value.PushOnto(L);
    pushed += value.type != ScriptValue::kNone;
  }
  return pushed;
}

// A host call made while another one's "On Function" runs at the same frame
// (Lua run by "Run Source String" in that event) gets a frame of its own,
// so that the event's name, parameters and returns are there again after it.
// Not at the base frame, whose host calls have nothing an event can read.
class HostCallOwnFrame {
 public:
  explicit HostCallOwnFrame(CallFrames& frames) : frames_(frames), own_(frames) {
    if (frames_.Top().hostCallRunning && frames_.HasCallFrame()) own_.Open();
    frames_.Top().hostCallRunning = true;
  }
  ~HostCallOwnFrame() { frames_.Top().hostCallRunning = false; }  // own_ closes after
  HostCallOwnFrame(const HostCallOwnFrame&) = delete;
  HostCallOwnFrame& operator=(const HostCallOwnFrame&) = delete;

 private:
  CallFrames& frames_;
  OwnFrame own_;
};

int DoCallBody(lua_State* L) {
  ScriptContext* context = CurrentContext();
  if (context == nullptr) RaiseMessage(L, "DoCall: No current instance");
  host::RunObject* instance = host::Instances::Get().current();
  ContextEntry entry(context, instance);  // the events may destroy the instance
  CallFrames& frames = context->frames();
  HostCallOwnFrame own(frames);
  frames.Top().hostReturns.Clear();
  // A number becomes its text in place; no argument, or one of another
  // type, gives none. One read does the test and the fetch.
  const char* identifier = lua_tolstring(L, 1, nullptr);
  if (identifier == nullptr) RaiseMessage(L, "DoCall: No function identifier passed");

  CallFrame& frame = frames.Top();
  // Up to its first zero byte; a loop of one call site finds its name there.
  if (frame.functionName != identifier) frame.functionName.assign(identifier);
  frame.hostParameters.Clear();
  if (!AppendAccepted(L, 2, frame.hostParameters)) {  // else no report: straight into the frame, which keeps its room
    std::string name = frame.functionName;  // the reports' events may replace it
    TakenValues taken = TakeValues(L, 2);
    lua_settop(L, 0);  // as below, before the reports' events run
    StoreArguments(L, frames, taken, name);
  }
  // The arguments are stored: the events find this level empty, with the
  // room Lua keeps above a C function's base, so that what they run on the
  // host side makes its room without growing the stack, unprotected.
  lua_settop(L, 0);
  if (!entry.gone()) {  // a report above may have had it destroyed
    TimedRunPause hostTime(context->state());  // the sheet's time is not the script's
    HostPrecisionForEvents precision(*context);
    ChainedRun run(L, "On Function", RunChain::recording ? frames.Top().functionName.c_str() : nullptr);
    host::RaiseEvent(instance, host::kOnFunctionCode);
  }
  frames.Top().hostParameters.Clear();
  return PushReturns(L, frames);
}

}  // namespace

int DoCall(lua_State* L) { return LuaFunction<DoCallBody>(L); }

}  // namespace zelk
