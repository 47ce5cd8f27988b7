// mmf.Object calls from Lua through the headless host: the cost of a call
// with its count check, its lookup in the registry and the host's liveness
// answer, and of the local store next to it.
#include <benchmark/benchmark.h>

#include "headless/host.h"
#include "tests/ace_codes.h"

using namespace zelk::headless;
using namespace zelk::codes;

namespace {

constexpr int kCallsPerRun = 1000;

// One host, one instance, one exported object, and a Lua loop `run` of
// kCallsPerRun iterations around `body`.
struct Scene {
  explicit Scene(const char* body) : zelk(host.Create()), object(host.CreateObject()) {
    zelk.Action(kOpenAllLibraries);
    zelk.Action(kExportObject, {Object(object.record()), Int(1)});
    for (int i = 0; i < 20; ++i) host.CreateObject();  // other live objects for the liveness answer
    std::string source = "local O, S = mmf.Object, mmf.LocalStore\nfunction run() for i = 1, " +
                         std::to_string(kCallsPerRun) + " do " + body + " end end";
    zelk.Action(kRunSourceString, {Text(source)});
  }

  Host host;
  Instance& zelk;
  ObjectRecord& object;
};

void RunLoop(benchmark::State& state, const char* body) {
  Scene scene(body);
  for (auto _ : state) scene.zelk.Action(kRunSourceString, {Text("run()")});
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  if (!scene.host.faults().empty()) state.SkipWithError(scene.host.faults().front().c_str());
}

void BM_SetPosition(benchmark::State& state) { RunLoop(state, "O.SetPosition(1, i, i)"); }
BENCHMARK(BM_SetPosition);

void BM_GetSetValue(benchmark::State& state) { RunLoop(state, "O.SetValue(1, 3, O.GetValue(1, 3) + 1)"); }
BENCHMARK(BM_GetSetValue);

// Every text gets a host buffer that lives as long as the instance: a fixed
// number of runs keeps the host's memory bounded.
void BM_SetString(benchmark::State& state) { RunLoop(state, "O.SetString(1, 2, 'name')"); }
BENCHMARK(BM_SetString)->Iterations(200);

void BM_LocalStoreValue(benchmark::State& state) { RunLoop(state, "S.SetValue(i, S.GetValue(i) + 1)"); }
BENCHMARK(BM_LocalStoreValue);

}  // namespace
