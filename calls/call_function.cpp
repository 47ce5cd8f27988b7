#include "calls/call_function.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "context/name_path.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"

namespace zelk {
namespace {

// Room beyond the parameters and one slot per dot: the start table, and the
// peak of the method form, which holds the container, the object, the
// method, the container again and a key, with three slots for the protected
// lookup above them. It also covers what the name walk needs.
constexpr std::size_t kCallSlots = 8;
static_assert(kCallSlots >= kNameWalkSlots);

// The fresh level on which the called Lua code and its events work. It is
// opened inside the protected run and closed once the call is over, or,
// for a call that failed, after the report: its events still see it on top.
class CallLevel {
 public:
  explicit CallLevel(CallBridge& bridge) : bridge_(bridge) {}
  ~CallLevel() { Close(); }
  CallLevel(const CallLevel&) = delete;
  CallLevel& operator=(const CallLevel&) = delete;

  void Open() {
    bridge_.PushFrame();
    open_ = true;
  }
  void Close() noexcept {
    if (open_) bridge_.PopFrame();
    open_ = false;
  }

 private:
  CallBridge& bridge_;
  bool open_ = false;
};

// What the protected run leaves to do after it: a failure to report, or
// results to store one report at a time.
struct CallOutcome {
  std::string failure;
  std::string traceback;
  std::optional<TakenValues> refused;  // made only when some result is refused
};

std::string CallFailure(const char* name, lua_State* L) {
  return "Error calling '" + std::string(name) + "': " + ErrorText(L, -1);
}

// [.. t] -> [.. t t[key]], protected.
int LookUp(lua_State* L, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  return ProtectedGetFromAnyValue(L);
}

// With the container on top, pushes the function and, for the method form
// object:method, the object below it and once more above it as the first
// argument. Returns the Lua status; on failure the error value is on top.
int FindFunction(lua_State* L, std::string_view key, int* self) {
  std::size_t colon = key.rfind(':');
  if (colon == std::string_view::npos) {  // the walk left a table as the container
    lua_pushlstring(L, key.data(), key.size());
    return ProtectedGetFromTable(L);
  }
  std::string_view object = key.substr(0, colon);
  if (int status = LookUp(L, object)) return status;  // [t obj]
  if (int status = LookUp(L, key.substr(colon + 1))) return status;  // [t obj f]
  lua_pushvalue(L, -3);  // [t obj f t]
  if (int status = LookUp(L, object)) return status;  // [t obj f t obj]
  lua_remove(L, -2);  // [t obj f obj]
  *self = 1;
  return 0;
}

// All the room the call needs, made before anything is pushed. A queue too
// long for Lua is consumed all the same, or it would lock its level for good.
bool MakeCallRoom(lua_State* L, std::string_view name, ValueList& queue, std::string& failure) {
  auto dots = static_cast<std::size_t>(std::count(name.begin(), name.end(), '.'));
  if (HasRoom(L, queue.Size() + dots + kCallSlots + kHandlerSlots)) return true;
  queue.Clear();
  failure = kStackFailure;
  return false;
}

// Pushes the function, its object for a method, and the queue, which it
// consumes. Returns the height below the function's slot, or -1 when there
// is nothing to call, with the failure to report and its traceback.
int PushCall(CallBridge& bridge, ScriptState& context, const char* name, std::string& failure, std::string& traceback) {
  lua_State* L = bridge.state();
  NameResolution resolved = WalkNamePath(context, name);  // in the room made for the call
  if (!resolved.ok) {
    bridge.Top().queuedParameters.Clear();
    failure = std::move(resolved.failure);
    if (resolved.traced) traceback = LastTraceback();
    return -1;
  }
  int base = lua_gettop(L);
  int self = 0;
  if (FindFunction(L, resolved.key, &self) != 0) {
    bridge.Top().queuedParameters.Clear();
    failure = CallFailure(name, L);
    traceback = LastTraceback();  // a lookup that raised left its own
    return -1;
  }
  for (const ScriptValue& value : bridge.Top().queuedParameters) value.PushOnto(L);
  bridge.Top().queuedParameters.Clear();
  return base + self;
}

// When every result is accepted no report comes between them, so they go
// straight into the frame, whose list keeps its room. Otherwise all are
// taken, to be stored after the run beside their reports.
void TakeResults(CallBridge& bridge, int first, CallOutcome& outcome) {
  if (ScriptValue::AcceptsAll(bridge.state(), first)) {
    AppendValues(bridge.state(), first, bridge.Top().callResults);
    return;
  }
  outcome.refused = TakeValues(bridge.state(), first);
}

// Each refusal is reported before its placeholder is stored, so the "On
// Error" of one sees the results before it.
void StoreRefused(CallBridge& bridge, const char* name, const TakenValues& results) {
  for (std::size_t i = 0; i < results.values.Size(); ++i) {
    if (!results.accepted[i])
      ErrorRecord::Get().Report("Invalid return type at index " + std::to_string(i + 1) + " in function '" + name + "'");
    bridge.Top().callResults.Append(results.values.At(i));
  }
}

}  // namespace

// The call's Lua work runs protected as a whole: the name's strings, the
// queued texts, the stack room and the error text all allocate, and a
// memory error, or a finaliser that raises, outside a protected call would
// end the process. Its reports come after, when nothing is left half done.
void CallFunction(ScriptState& context, const char* name) {
  if (!context.ready()) return;
  CallBridge& bridge = context.bridge();
  lua_State* L = bridge.state();
  PrecisionGuard precision(context.hostControlWord());
  lua_settop(L, 0);
  bridge.Top().callResults.Clear();
  CallLevel level(bridge);
  CallOutcome outcome;
  auto call = [&](lua_State*) {
    TimedRun timed(L);
    if (!MakeCallRoom(L, name, bridge.Top().queuedParameters, outcome.failure)) return;
    int handler = PushTracebackHandler(L);  // below all that the call pushes
    int base = PushCall(bridge, context, name, outcome.failure, outcome.traceback);
    if (base < 0) return;
    int arguments = lua_gettop(L) - (base + 1);
    level.Open();
    if (int status = lua_pcall(L, arguments, LUA_MULTRET, handler)) {
      outcome.failure = CallFailure(name, L);
      outcome.traceback = TracebackOf(status, handler);
      return;
    }
    level.Close();
    TakeResults(bridge, base + 1, outcome);
  };
  if (RunProtected(L, call) != 0) {  // out of memory, or a finaliser raised outside the call
    if (outcome.failure.empty()) {
      level.Close();
      bridge.Top().queuedParameters.Clear();
      bridge.Top().callResults.Clear();
      outcome.failure = CallFailure(name, L);
    }
    lua_pop(L, 1);
  }
  if (!outcome.failure.empty()) {
    ErrorRecord::Get().Report(outcome.failure, outcome.traceback);
    return;
  }
  if (outcome.refused) StoreRefused(bridge, name, *outcome.refused);
}

}  // namespace zelk
