// Running scripts through the headless host, as an event sheet does each frame.
#include <benchmark/benchmark.h>

#include "headless/host.h"

using namespace zelk::headless;

namespace {

constexpr Word kRunSourceString = 1;
constexpr Word kOpenAllLibraries = 9;

void BM_RunSourceString(benchmark::State& state) {
  Host host;
  Instance& zelk = host.Create();
  zelk.Action(kOpenAllLibraries);
  for (auto _ : state) zelk.Action(kRunSourceString, {Text("local s = 0 for i = 1, 10 do s = s + i end")});
}
BENCHMARK(BM_RunSourceString);

void BM_CreateAndDestroyInstance(benchmark::State& state) {
  Host host;
  for (auto _ : state) host.Destroy(host.Create());
}
BENCHMARK(BM_CreateAndDestroyInstance);

}  // namespace
