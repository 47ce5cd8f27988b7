// A host call that Lua makes under "Call Function" and the event sheet
// answers, one per call: the nested round trip, frame push and pop included.
// The flat paths are measured in pairs (pairs_bench.cpp).
#include <benchmark/benchmark.h>

#include "headless/host.h"
#include "tests/ace_codes.h"

namespace {

using namespace zelk::headless;
using namespace zelk::codes;

// A run that measured failing calls says so instead of giving a time.
void Check(benchmark::State& state, Host& host, Instance& zelk, float expected) {
  if (!host.faults().empty()) return state.SkipWithError(host.faults().front().c_str());
  if (zelk.FloatExpression(kNumericReturn, {Int(1)}) != expected) state.SkipWithError("wrong result");
}

void BM_DoCallRoundTrip(benchmark::State& state) {
  Host host;
  Instance& zelk = host.Create();
  zelk.Action(kOpenAllLibraries);
  zelk.Action(kRegisterFunction, {Text("ping"), Int(1)});
  zelk.Action(kRunSourceString, {Text("function pinger(x) return ping(x, 'tag') end")});
  zelk.OnEvent(kOnFunction, {Text("ping")}, [&] {
    float x = zelk.FloatExpression(kNumericParam, {Int(1)});
    zelk.Action(kPushNumericReturn, {Float(x + 1)});
  });
  for (auto _ : state) {
    zelk.Action(kPushNumericParameter, {Float(1)});
    zelk.Action(kCallFunction, {Text("pinger")});
    benchmark::DoNotOptimize(zelk.FloatExpression(kNumericReturn, {Int(1)}));
  }
  Check(state, host, zelk, 2);
}
BENCHMARK(BM_DoCallRoundTrip);

}  // namespace
