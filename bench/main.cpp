// Runs every benchmark, then prints the table of pairs.
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/pairs.h"
#include "headless/host.h"
#include "tests/ace_codes.h"

namespace {

using namespace zelk::headless;
using namespace zelk::codes;

// The extension's own allocations reach the hooks: a text parameter longer
// than any small-string buffer is copied into the queue by the extension,
// while the host's part of the call, its parameter list moved in, allocates
// nothing once warm.
bool ExtensionAllocationsCounted() {
  Host host;
  Instance& zelk = host.Create();
  const std::string text(64, 'x');
  for (int warm = 0; warm < 2; ++warm) {
    std::vector<Param> params{Text(text)};
    zelk.Action(kPushStringParameter, std::move(params));
  }
  std::vector<Param> params{Text(text)};
  zelk::bench::AllocationCount before = zelk::bench::Allocations();
  zelk.Action(kPushStringParameter, std::move(params));
  zelk::bench::AllocationCount after = zelk::bench::Allocations();
  return after.news != before.news;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!zelk::bench::CountingWorks() || !ExtensionAllocationsCounted()) {
    std::fprintf(stderr, "the allocation hooks do not see every allocation\n");
    return 1;
  }
  zelk::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintPairs(stdout);
  benchmark::Shutdown();
  return 0;
}
