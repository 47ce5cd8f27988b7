#include "calls/call_function.h"

#include <optional>
#include <string>
#include <string_view>

#include "context/name_path.h"
#include "lua/lua_work.h"

namespace zelk {
namespace {

// Room beyond the parameters and one slot per dot: the start table, and the
// peak of the method form, which holds the container, the object, the
// method, the container again and a key, with three slots for the protected
// lookup above them. It also covers what the name walk needs.
constexpr std::size_t kCallSlots = 8;
static_assert(kCallSlots >= kNameWalkSlots);

// What the protected run leaves to do after it: a failure to report, or
// results to store one report at a time. Made only then: a call that
// succeeds with every result accepted has none.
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

// Names are short: a scan costs less than a search call.
bool IsMethodName(std::string_view path) {
  for (char c : path)
    if (c == ':') return true;
  return false;
}

[[gnu::cold]] void TakeAll(lua_State* L, int first, std::optional<CallOutcome>& outcome) {
  outcome.emplace().refused = TakeValues(L, first);
}

// When every result is accepted no report comes between them, so they go
// straight into the frame, whose list keeps its room. Otherwise all are
// taken, to be stored after the run beside their reports.
void TakeResults(CallFrames& frames, int first, std::optional<CallOutcome>& outcome) {
  if (!AppendAccepted(frames.state(), first, frames.Top().callResults)) [[unlikely]]
    TakeAll(frames.state(), first, outcome);
}

// Each refusal is reported before its placeholder is stored, so the "On
// Error" of one sees the results before it.
void StoreRefused(CallFrames& frames, const char* name, const TakenValues& results) {
  for (std::size_t i = 0; i < results.values.Size(); ++i) {
    if (!results.accepted[i])
      ErrorRecord::Get().Report("Invalid return type at index " + std::to_string(i + 1) + " in function '" + name + "'");
    frames.Top().callResults.Append(results.values.At(i));
  }
}

// The call: the prelude resolves the name, finds the function and pushes it
// with the queue, which it consumes; the call's own frame opens last, and
// the events of a failed call's report still see it on top. Its reports come
// after, when nothing is left half done.
struct CallWork {
  static constexpr LuaCollect kCollect = LuaCollect::kInPlace;  // numbers, booleans and strings as they stand
  static constexpr LuaCallDepth kDepth = LuaCallDepth::kTwoLevels;
  ScriptContext& context;
  CallFrames& frames;
  const char* name;
  std::string_view path;  // the name, measured once
  std::size_t room;
  bool nested;  // in the events of another call: through the runner
  KeptKeysWalk rawWalk;
  OwnFrame frame;  // opened inside the prelude, closed once the call is over or reported
  std::optional<CallOutcome> outcome;

  void KeepFailure(std::string failure, std::string_view traceback) {
    CallOutcome& kept = outcome.emplace();
    kept.failure = std::move(failure);
    kept.traceback = traceback;
  }

  // Provided, so that the work is not zeroed whole before its members are set.
  CallWork(ScriptContext& owner, const char* called)
      : context(owner),
        frames(owner.frames()),
        name(called),
        path(called),
        room(frames.Top().queuedParameters.Size() + NameWalkRoom(path) + (kCallSlots - kNameWalkSlots)),
        nested(frames.HasCallFrame()),
        frame(frames) {}

  // The call of a plain or dotted name whose keys are kept, with numbers and
  // truths queued, from the outermost level: see RunRaw.
  int RawPrelude(lua_State* L) {
    ValueList& queue = frames.Top().queuedParameters;
    if (nested || IsMethodName(path)) return kDeclined;
    if (!rawWalk.Walk(L, context.keys(), path)) return kDeclined;
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) || !frames.PushesFrameInPlace()) return kDeclined;  // __index may find it
    for (const ScriptValue& value : queue) {
      if (value.type == ScriptValue::kNumber) lua_pushnumber(L, value.number);
      else if (value.type == ScriptValue::kBoolean) lua_pushboolean(L, value.number != 0.0);
      else return kDeclined;  // a text's string may be new
    }
    int arguments = static_cast<int>(queue.Size());
    queue.Clear();
    frame.Open();
    return arguments;
  }

  int Prelude(lua_State* L) {
    ValueList& queue = frames.Top().queuedParameters;
    rawWalk.KeepIfMissed(L, context.keys(), path);
    NameResolution resolved = WalkNamePath(context, path);  // in the room made for the call
    if (!resolved.ok) {
      queue.Clear();
      KeepFailure(std::move(resolved.failure), resolved.traced ? LastTraceback() : std::string_view{});
      return kNothingToCall;
    }
    int self = 0;
    if (FindFunction(L, resolved.key, &self) != 0) {
      queue.Clear();
      KeepFailure(CallFailure(name, L), LastTraceback());  // a lookup that raised left its own
      return kNothingToCall;
    }
    for (const ScriptValue& value : queue) value.PushOnto(L);
    int arguments = static_cast<int>(queue.Size()) + self;
    queue.Clear();
    frame.Open();
    return arguments;
  }
  void Collect(lua_State*, int first) {
    frame.Close();
    TakeResults(frames, first, outcome);
  }
  // A failed call keeps its frame open for the report's events; a failure
  // on the way (out of memory, a finaliser that raised) consumes the queue.
  void Fail(lua_State* L, const LuaFailure& failed) {
    if (failed.phase == LuaPhase::kCall) {
      KeepFailure(CallFailure(name, L), failed.traceback);
      return;
    }
    frame.Close();
    frames.Top().queuedParameters.Clear();
    frames.Top().callResults.Clear();
    KeepFailure(failed.status == LuaFailure::kNoRoom ? std::string(kStackFailure) : CallFailure(name, L), {});
  }
  void Report() {
    if (!outcome) return;
    if (!outcome->failure.empty()) {
      ErrorRecord::Get().Report(outcome->failure, outcome->traceback);
      return;
    }
    if (outcome->refused) StoreRefused(frames, name, *outcome->refused);
  }
};

}  // namespace

void CallFunction(ScriptContext& context, const char* name) {
  if (!context.ready()) return;
  context.frames().Top().callResults.Clear();
  CallWork work(context, name);
  RunLuaWork(work.frames.state(), context.hostControlWord(), work);
}

}  // namespace zelk
