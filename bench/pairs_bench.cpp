// The hot paths in pairs. The zelk and host kinds run the very same trip
// function through the headless host, into Zelk and into the null
// extension; the floor does the same work directly. Trip functions are kept
// out of line so that a profile counts them call by call.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/pairs.h"
#include "headless/host.h"
#include "tests/ace_codes.h"

namespace {

using namespace zelk::headless;
using namespace zelk::codes;
using zelk::bench::Meter;

// Lua loops make this many round trips per event.
constexpr int kLoopTrips = 1000;
// Round trips before the count starts: queues and frames reach their size.
constexpr int kWarmTrips = 64;
// Other objects of the frame, as a game has them.
constexpr int kOtherObjects = 20;

// kLimited is Zelk with a script time limit set, far beyond any trip: what
// the limit's checks cost a round trip. kDebugged: Zelk with a debugger
// attached that sets no breakpoint.
enum class Kind { kZelk, kHost, kLimited, kDebugged };

// An hour, in milliseconds.
constexpr float kFarLimit = 3600000;

bool IsZelk(Kind kind) { return kind != Kind::kHost; }

std::string LibraryOf(Kind kind) { return IsZelk(kind) ? Host::DefaultLibraryPath() : ZELK_NULL_LIBRARY_PATH; }

// A debugger's client that launches, says it is configured and then only
// listens, through the runner's debugger exports.
class QuietClient {
 public:
  struct Streams {
    int (*read)(char*, unsigned, int, void*);
    int (*write)(const char*, unsigned, void*);
    void* user;
  };
  using OpenFn = Word (*)(const Streams*, void (*)(const char*, unsigned, void*), void*);
  using AttachFn = void (*)(void*, const char*);
  using EndFn = void (*)(int);

  QuietClient(Host& host, Instance& zelk) : host_(host) {
    for (const char* body : {R"({"seq":1,"type":"request","command":"initialize","arguments":{}})",
                             R"({"seq":2,"type":"request","command":"launch","arguments":{}})",
                             R"({"seq":3,"type":"request","command":"configurationDone"})"})
      said_ += "Content-Length: " + std::to_string(std::string(body).size()) + "\r\n\r\n" + body;
    auto open = reinterpret_cast<OpenFn>(host.FindSymbol("ZelkDebugOpen"));
    auto attach = reinterpret_cast<AttachFn>(host.FindSymbol("ZelkDebugAttach"));
    const Streams streams{Read, Write, this};
    std::string launch;
    if (open != nullptr && attach != nullptr && open(&streams, Keep, &launch) != 0) attach(zelk.record(), nullptr);
  }
  ~QuietClient() {
    if (auto end = reinterpret_cast<EndFn>(host_.FindSymbol("ZelkDebugEnd"))) end(0);
  }
  QuietClient(const QuietClient&) = delete;
  QuietClient& operator=(const QuietClient&) = delete;

 private:
  static int Read(char* buffer, unsigned size, int, void* user) {
    auto& self = *static_cast<QuietClient*>(user);
    const std::size_t n = std::min<std::size_t>(size, self.said_.size() - self.at_);
    self.said_.copy(buffer, n, self.at_);
    self.at_ += n;
    return static_cast<int>(n);
  }
  static int Write(const char*, unsigned size, void*) { return static_cast<int>(size); }
  static void Keep(const char* text, unsigned length, void* user) { static_cast<std::string*>(user)->append(text, length); }

  Host& host_;
  std::string said_;
  std::size_t at_ = 0;
};

// One host and one instance of Zelk or of the null extension, with the
// libraries open.
struct EventScene {
  explicit EventScene(Kind kind) : host(LibraryOf(kind)), zelk(host.Create()) {
    if (kind == Kind::kDebugged) client = std::make_unique<QuietClient>(host, zelk);
    zelk.Action(kOpenAllLibraries);
    if (kind == Kind::kLimited) zelk.Action(kSetScriptTimeLimit, {Float(kFarLimit)});
  }

  // A run that went wrong says so instead of giving a time; only Zelk
  // computes results to check.
  void Check(benchmark::State& state, Kind kind, bool right) {
    if (!host.faults().empty()) return state.SkipWithError(host.faults().front().c_str());
    if (kind != Kind::kHost && !right) state.SkipWithError("wrong result");
    if (kind != Kind::kHost && zelk.raised(kOnError) != 0) state.SkipWithError("an error was reported");
  }

  Host host;
  Instance& zelk;
  std::unique_ptr<QuietClient> client;
};

// A bare Lua state for the floors.
class LuaFloor {
 public:
  LuaFloor() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~LuaFloor() { lua_close(L); }
  LuaFloor(const LuaFloor&) = delete;
  LuaFloor& operator=(const LuaFloor&) = delete;

  bool Run(const std::string& source) { return luaL_dostring(L, source.c_str()) == 0; }
  double Global(const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    double value = lua_tonumber(L, -1);
    lua_settop(L, 0);
    return value;
  }

  lua_State* const L;
};

void CheckFloor(benchmark::State& state, bool right) {
  if (!right) state.SkipWithError("wrong result");
}

std::string Loop(const char* body) {
  return "function run() for i = 1, " + std::to_string(kLoopTrips) + " do " + body + " end end";
}

float Cycle(std::int64_t n) { return static_cast<float>(n & 63); }

// What a timed loop of single round trips ends with: the last trip's
// result and its number n, from which that trip's argument came.
template <class Result>
struct LastTrip {
  Result result;
  std::int64_t n;
};

// Warms trip(n) up until queues and frames reach their size, then times
// it, one round trip per call; n counts the calls.
template <class Trip>
auto TimeTrips(benchmark::State& state, Trip trip) {
  LastTrip<decltype(trip(std::int64_t{0}))> last{};
  for (int i = 0; i < kWarmTrips; ++i) last.result = trip(i);
  Meter meter;
  for (auto _ : state) benchmark::DoNotOptimize(last.result = trip(++last.n));
  meter.Finish(state, 1);
  return last;
}

// The same for a batch() that makes a Lua loop's round trips: one batch
// warms it up.
template <class Batch>
void TimeBatches(benchmark::State& state, Batch batch) {
  batch();
  Meter meter;
  for (auto _ : state) batch();
  meter.Finish(state, kLoopTrips);
}

// ---- Call Function: two numeric parameters, one result

[[gnu::noinline]] float CallFunctionTrip(Instance& zelk) {
  zelk.Action(kPushNumericParameter, {Float(1)});
  zelk.Action(kPushNumericParameter, {Float(2)});
  zelk.Action(kCallFunction, {Text("add")});
  return zelk.FloatExpression(kNumericReturn, {Int(1)});
}

void CallFunctionEvents(benchmark::State& state, Kind kind) {
  EventScene scene(kind);
  scene.zelk.Action(kRunSourceString, {Text("function add(a, b) return a + b end")});
  auto last = TimeTrips(state, [&](std::int64_t) { return CallFunctionTrip(scene.zelk); });
  scene.Check(state, kind, last.result == 3);
}

[[gnu::noinline]] double CallFunctionFloorTrip(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "add");
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  lua_pcall(L, 2, 1, 0);
  double result = lua_tonumber(L, -1);
  lua_settop(L, 0);
  return result;
}

void CallFunctionFloor(benchmark::State& state) {
  LuaFloor lua;
  lua.Run("function add(a, b) return a + b end");
  auto last = TimeTrips(state, [&](std::int64_t) { return CallFunctionFloorTrip(lua.L); });
  CheckFloor(state, last.result == 3);
}

// ---- A host function called from a Lua loop, answered by "On Function"

const std::string kPingLoop = "function run() local y for i = 1, " + std::to_string(kLoopTrips) +
                              " do y = ping(i) end last = y end";

[[gnu::noinline]] void HostFunctionBatch(Instance& zelk, const std::string& call) {
  zelk.Action(kCallFunction, {Text(call)});
}

void HostFunctionEvents(benchmark::State& state, Kind kind) {
  EventScene scene(kind);
  Instance& zelk = scene.zelk;
  zelk.Action(kRegisterFunction, {Text("ping"), Int(1)});
  zelk.Action(kRunSourceString, {Text(kPingLoop)});
  zelk.OnEvent(kOnFunction, {Text("ping")}, [&zelk] {
    float x = zelk.FloatExpression(kNumericParam, {Int(1)});
    zelk.Action(kPushNumericReturn, {Float(x + 1)});
  });
  const std::string call = kind == Kind::kHost ? "raise " + std::to_string(kLoopTrips) : "run";
  TimeBatches(state, [&] { HostFunctionBatch(zelk, call); });
  scene.Check(state, kind, zelk.FloatExpression(kNumericVar, {Text("last")}) == kLoopTrips + 1);
}

int Ping(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + 1);
  return 1;
}

[[gnu::noinline]] void HostFunctionFloorBatch(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "run");
  lua_pcall(L, 0, 0, 0);
}

void HostFunctionFloor(benchmark::State& state) {
  LuaFloor lua;
  lua_register(lua.L, "ping", Ping);
  lua.Run(kPingLoop);
  TimeBatches(state, [&] { HostFunctionFloorBatch(lua.L); });
  CheckFloor(state, lua.Global("last") == kLoopTrips + 1);
}

// ---- Set Numeric Variable and NumericVar( of a three-part name

[[gnu::noinline]] float VariableTrip(Instance& zelk, float value) {
  zelk.Action(kSetNumericVariable, {Text("a.b.c"), Float(value)});
  return zelk.FloatExpression(kNumericVar, {Text("a.b.c")});
}

void VariableEvents(benchmark::State& state, Kind kind) {
  EventScene scene(kind);
  auto last = TimeTrips(state, [&](std::int64_t n) { return VariableTrip(scene.zelk, Cycle(n)); });
  scene.Check(state, kind, last.result == Cycle(last.n));
}

[[gnu::noinline]] double VariableFloorTrip(lua_State* L, double value) {
  lua_getfield(L, LUA_GLOBALSINDEX, "a");
  lua_getfield(L, -1, "b");
  lua_pushnumber(L, value);
  lua_setfield(L, -2, "c");
  lua_settop(L, 0);
  lua_getfield(L, LUA_GLOBALSINDEX, "a");
  lua_getfield(L, -1, "b");
  lua_getfield(L, -1, "c");
  double result = lua_tonumber(L, -1);
  lua_settop(L, 0);
  return result;
}

void VariableFloor(benchmark::State& state) {
  LuaFloor lua;
  lua.Run("a = {b = {}}");
  auto last = TimeTrips(state, [&](std::int64_t n) { return VariableFloorTrip(lua.L, Cycle(n)); });
  CheckFloor(state, last.result == Cycle(last.n));
}

// ---- mmf.Object.GetX and SetX from a Lua loop

// The exported object and the other live objects of the frame, and `run`.
struct ObjectScene : EventScene {
  ObjectScene(Kind kind, const char* body) : EventScene(kind), object(host.CreateObject()) {
    zelk.Action(kExportObject, {Object(object.record()), Int(1)});
    for (int i = 0; i < kOtherObjects; ++i) host.CreateObject();
    object.Set<Word>(object_layout::kX, 42);
    zelk.Action(kRunSourceString, {Text("local O = mmf.Object\n" + Loop(body))});
  }
  ObjectRecord& object;
};

// The null extension's "Call Function" of run does nothing: the host's share
// is that one action, over the loop's round trips.
void ObjectEvents(benchmark::State& state, Kind kind, const char* body, Word expectedX) {
  ObjectScene scene(kind, body);
  const std::string call = "run";
  TimeBatches(state, [&] { HostFunctionBatch(scene.zelk, call); });
  scene.Check(state, kind, scene.object.Get<Word>(object_layout::kX) == expectedX);
}

// The least the registered function's wrapper can cost: the loop calling
// the very text that "Register MMF Function" made of ping, read back from
// the extension, in a bare state whose DoCall is a C function answering as
// the event does. The wrapper's text is fixed, so HostFunction's trip can
// cost no less than this, DoCall's work aside.
std::string PingWrapperSource() {
  Host host;
  Instance& zelk = host.Create();
  zelk.Action(kOpenAllLibraries);
  zelk.Action(kRegisterFunction, {Text("ping"), Int(1)});
  zelk.Action(kRunSourceString, {Text("source = debug.getinfo(ping, 'S').source")});
  return zelk.TextExpression(kStringVar, {Text("source")});
}

int AnsweringDoCall(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 2) + 1);
  return 1;
}

void HostFunctionWrapperBound(benchmark::State& state) {
  LuaFloor lua;
  lua_register(lua.L, "DoCall", AnsweringDoCall);
  lua.Run(PingWrapperSource());
  lua.Run(kPingLoop);
  TimeBatches(state, [&] { HostFunctionFloorBatch(lua.L); });
  CheckFloor(state, lua.Global("last") == kLoopTrips + 1);
}

// The floor's object: a struct whose field the C functions read and write.
struct Thing {
  std::int32_t x = 42;
} thing;

int ThingGetX(lua_State* L) {
  lua_pushnumber(L, thing.x);
  return 1;
}

int ThingSetX(lua_State* L) {
  thing.x = static_cast<std::int32_t>(lua_tointeger(L, 2));
  return 0;
}

void ObjectFloor(benchmark::State& state, const char* body, std::int32_t expectedX) {
  LuaFloor lua;
  lua_newtable(lua.L);
  lua_pushcfunction(lua.L, ThingGetX);
  lua_setfield(lua.L, -2, "GetX");
  lua_pushcfunction(lua.L, ThingSetX);
  lua_setfield(lua.L, -2, "SetX");
  lua_setfield(lua.L, LUA_GLOBALSINDEX, "Thing");
  lua.Run("local O = Thing\n" + Loop(body));
  thing.x = 42;
  TimeBatches(state, [&] { HostFunctionFloorBatch(lua.L); });
  CheckFloor(state, thing.x == expectedX);
}

constexpr const char* kGetX = "local x = O.GetX(1)";
constexpr const char* kSetX = "O.SetX(1, i)";

// ---- Set Local Storage Value and LocalVal(

[[gnu::noinline]] float LocalStoreTrip(Instance& zelk, float value) {
  zelk.Action(kSetLocalValue, {Int(5), Float(value)});
  return zelk.FloatExpression(kLocalVal, {Int(5)});
}

void LocalStoreEvents(benchmark::State& state, Kind kind) {
  EventScene scene(kind);
  auto last = TimeTrips(state, [&](std::int64_t n) { return LocalStoreTrip(scene.zelk, Cycle(n)); });
  scene.Check(state, kind, last.result == Cycle(last.n));
}

[[gnu::noinline]] double LocalStoreFloorTrip(std::unordered_map<std::uint32_t, double>& store, double value) {
  store[5] = value;
  return store[5];
}

void LocalStoreFloor(benchmark::State& state) {
  std::unordered_map<std::uint32_t, double> store;
  auto last = TimeTrips(state, [&](std::int64_t n) { return LocalStoreFloorTrip(store, Cycle(n)); });
  CheckFloor(state, last.result == Cycle(last.n));
}

// ---- Registration: Pair/<path>/<kind>, and Pair/<path>/limited beside them

template <class Events, class Floor>
void RegisterPair(const std::string& path, Events events, Floor floor) {
  benchmark::RegisterBenchmark(("Pair/" + path + "/zelk").c_str(), [events](benchmark::State& s) { events(s, Kind::kZelk); });
  benchmark::RegisterBenchmark(("Pair/" + path + "/host").c_str(), [events](benchmark::State& s) { events(s, Kind::kHost); });
  benchmark::RegisterBenchmark(("Pair/" + path + "/debugged").c_str(), [events](benchmark::State& s) { events(s, Kind::kDebugged); });
  benchmark::RegisterBenchmark(("Pair/" + path + "/floor").c_str(), floor);
  benchmark::RegisterBenchmark(("Pair/" + path + "/limited").c_str(), [events](benchmark::State& s) { events(s, Kind::kLimited); });
}

[[maybe_unused]] const bool registered = [] {
  RegisterPair("CallFunction", CallFunctionEvents, CallFunctionFloor);
  RegisterPair("HostFunction", HostFunctionEvents, HostFunctionFloor);
  benchmark::RegisterBenchmark("Pair/HostFunction/wrapper", HostFunctionWrapperBound);
  RegisterPair("Variable", VariableEvents, VariableFloor);
  RegisterPair(
      "GetX", [](benchmark::State& s, Kind k) { ObjectEvents(s, k, kGetX, 42); },
      [](benchmark::State& s) { ObjectFloor(s, kGetX, 42); });
  RegisterPair(
      "SetX", [](benchmark::State& s, Kind k) { ObjectEvents(s, k, kSetX, kLoopTrips); },
      [](benchmark::State& s) { ObjectFloor(s, kSetX, kLoopTrips); });
  RegisterPair("LocalStore", LocalStoreEvents, LocalStoreFloor);
  return true;
}();

}  // namespace
