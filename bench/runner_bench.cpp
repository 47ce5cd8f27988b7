// The runner's "did you mean" on an unknown action line, which grows with
// the line only: a long line of words must not hang the reading of a sheet.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/catalogue.h"

namespace {

void BM_DidYouMean(benchmark::State& state) {
  const std::vector<std::string> names = {"Run String", "Run File", "Call Lua Function", "Push Numeric Parameter",
                                          "Register MMF Function", "Set Numeric Variable", "print"};
  std::string line = "Frobnicate";
  while (line.size() < static_cast<std::size_t>(state.range(0))) line += " word";
  for (auto _ : state) benchmark::DoNotOptimize(zelk::run::Nearest(line, names));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DidYouMean)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

}  // namespace
