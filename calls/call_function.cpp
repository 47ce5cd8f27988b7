#include "calls/call_function.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "context/name_path.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"

namespace zelk {
namespace {

// Room beyond the parameters and one slot per dot: the start table, and the
// peak of the method form, which holds the container, the object, the
// method, the container again and a key, with two slots for the protected
// lookup above them. It also covers what the name walk needs.
constexpr std::size_t kCallSlots = 7;
static_assert(kCallSlots >= kNameWalkSlots);

// The fresh level on which the called Lua code and its events work.
class CallLevel {
 public:
  explicit CallLevel(CallBridge& bridge) : bridge_(bridge) { bridge_.PushFrame(); }
  ~CallLevel() { bridge_.PopFrame(); }
  CallLevel(const CallLevel&) = delete;
  CallLevel& operator=(const CallLevel&) = delete;

 private:
  CallBridge& bridge_;
};

std::string CallFailure(const char* name, lua_State* L) {
  return "Error calling '" + std::string(name) + "': " + ErrorText(L, -1);
}

// [.. t] -> [.. t t[key]], protected.
int LookUp(lua_State* L, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  return ProtectedGetTable(L);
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
bool MakeCallRoom(lua_State* L, std::string_view name, ValueList& queue) {
  auto dots = static_cast<std::size_t>(std::count(name.begin(), name.end(), '.'));
  if (HasRoom(L, queue.Size() + dots + kCallSlots + kHandlerSlots)) return true;
  queue.Clear();
  ErrorRecord::Get().Report(kStackFailure);
  return false;
}

// Pushes the function, its object for a method, and the queue, which it
// consumes. Returns the height below the function's slot, or -1 when there
// is nothing to call; the failure has been reported.
int PushCall(CallBridge& bridge, ScriptState& context, const char* name) {
  lua_State* L = bridge.state();
  NameResolution resolved = WalkNamePath(context, name);  // in the room made for the call
  if (!resolved.ok) {
    bridge.Top().queuedParameters.Clear();
    lua_settop(L, 0);
    return -1;
  }
  int base = lua_gettop(L);
  int self = 0;
  if (FindFunction(L, resolved.key, &self) != 0) {
    bridge.Top().queuedParameters.Clear();
    ErrorRecord::Get().Report(CallFailure(name, L));
    lua_settop(L, 0);
    return -1;
  }
  for (const ScriptValue& value : bridge.Top().queuedParameters) value.PushOnto(L);
  bridge.Top().queuedParameters.Clear();
  return base + self;
}

// The "Error calling" report runs with the call's own level still on top.
void RunOnFreshLevel(CallBridge& bridge, const char* name, int arguments, int handler) {
  CallLevel level(bridge);
  if (int status = lua_pcall(bridge.state(), arguments, LUA_MULTRET, handler)) {
    ErrorRecord::Get().Report(CallFailure(name, bridge.state()), TracebackOf(status, handler));
    lua_settop(bridge.state(), 0);
  }
}

// When every result is accepted no report can raise an event on the way,
// so they go straight into the frame, whose list keeps its room. Otherwise
// all are taken first: an event that runs "Call Function" at this level
// rewrites the stack.
void StoreResults(CallBridge& bridge, const char* name, int base) {
  if (ScriptValue::AcceptsAll(bridge.state(), base + 1)) {
    AppendValues(bridge.state(), base + 1, bridge.Top().callResults);
    return;
  }
  TakenValues results = TakeValues(bridge.state(), base + 1);
  for (std::size_t i = 0; i < results.values.Size(); ++i) {
    if (!results.accepted[i])
      ErrorRecord::Get().Report("Invalid return type at index " + std::to_string(i + 1) + " in function '" + name + "'");
    bridge.Top().callResults.Append(results.values.At(i));
  }
}

}  // namespace

// The call's Lua work runs protected as a whole: the name's strings, the
// queued texts and the stack room all allocate, and a memory error outside
// a protected call would end the process.
void CallFunction(ScriptState& context, const char* name) {
  if (!context.ready()) return;
  CallBridge& bridge = context.bridge();
  lua_State* L = bridge.state();
  PrecisionGuard precision(context.hostControlWord());
  lua_settop(L, 0);
  bridge.Top().callResults.Clear();
  auto call = [&](lua_State*) {
    if (!MakeCallRoom(L, name, bridge.Top().queuedParameters)) return;
    int handler = PushTracebackHandler(L);  // below all that the call pushes
    int base = PushCall(bridge, context, name);
    if (base < 0) return;
    RunOnFreshLevel(bridge, name, lua_gettop(L) - (base + 1), handler);
    StoreResults(bridge, name, base);
  };
  if (ProtectedCall(L, call) != 0) {
    bridge.Top().queuedParameters.Clear();
    ErrorRecord::Get().Report(CallFailure(name, L));
    lua_settop(L, 0);
  }
}

}  // namespace zelk
