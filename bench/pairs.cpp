#include "bench/pairs.h"

#include <unistd.h>

#include <utility>

namespace zelk::bench {
namespace {

// The goal of each path: the ratio to its floor once the host's own share
// is taken out.
const std::vector<std::pair<std::string, double>> kGoals = {
    {"CallFunction", 2.0}, {"HostFunction", 3.0}, {"Variable", 2.0},
    {"GetX", 1.3},         {"SetX", 1.3},         {"LocalStore", 3.0},
};

// Once warm, a round trip allocates nothing; fractions below this are the
// amortised set-up of the loops that make a thousand trips per call.
constexpr double kAllocationSlack = 0.01;

double Value(const benchmark::BenchmarkReporter::Run& run, const char* counter) {
  auto it = run.counters.find(counter);
  return it == run.counters.end() ? 0.0 : it->second.value;
}

}  // namespace

void Meter::Finish(benchmark::State& state, int tripsPerIteration) const {
  AllocationCount end = Allocations();
  double trips = static_cast<double>(state.iterations()) * tripsPerIteration;
  if (trips <= 0) return;
  state.counters[kTripsCounter] = tripsPerIteration;
  state.counters[kAllocationsCounter] = (end.total() - start_.total()) / trips;
  state.counters[kNewsCounter] = (end.news - start_.news) / trips;
  state.counters[kMallocsCounter] = (end.mallocs - start_.mallocs) / trips;
  state.counters["time/trip"] =
      benchmark::Counter(tripsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Colours only for a terminal, so that a saved run reads cleanly.
PairReporter::PairReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void PairReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
    std::string name = run.run_name.function_name;
    if (name.rfind("Pair/", 0) != 0) continue;
    std::size_t slash = name.rfind('/');
    std::string path = name.substr(5, slash - 5), kind = name.substr(slash + 1);
    double trips = Value(run, kTripsCounter);
    if (trips <= 0) continue;
    double ns = run.cpu_accumulated_time / static_cast<double>(run.iterations) / trips * 1e9;
    Figures& f = pairs_[path][kind];
    if (f.nanosecondsPerTrip >= 0 && f.nanosecondsPerTrip <= ns) continue;
    f = {ns, Value(run, kAllocationsCounter), Value(run, kNewsCounter), Value(run, kMallocsCounter)};
  }
}

// zelk: the whole path; host: the headless host's share of it; net: zelk
// less host, the extension's own part; floor: the same work done directly.
void PairReporter::PrintPairs(std::FILE* out) const {
  std::fprintf(out,
               "\n%-13s %9s %9s %9s %9s %7s %7s %5s  %-15s %-15s %s\n", "pair", "zelk ns", "host ns",
               "net ns", "floor ns", "ratio", "net", "goal", "allocs zelk", "allocs host", "net allocs");
  for (const auto& [path, goal] : kGoals) {
    auto it = pairs_.find(path);
    if (it == pairs_.end()) continue;
    auto figure = [&](const char* kind) {
      auto k = it->second.find(kind);
      return k == it->second.end() ? Figures{} : k->second;
    };
    Figures zelk = figure("zelk"), host = figure("host"), floor = figure("floor");
    if (zelk.nanosecondsPerTrip < 0 || floor.nanosecondsPerTrip <= 0) continue;
    double hostNs = host.nanosecondsPerTrip < 0 ? 0 : host.nanosecondsPerTrip;
    double net = zelk.nanosecondsPerTrip - hostNs;
    double netRatio = net / floor.nanosecondsPerTrip;
    double netAllocations = zelk.allocations - host.allocations;
    bool met = netRatio <= goal && netAllocations < kAllocationSlack;
    char zelkAllocs[32], hostAllocs[32];
    std::snprintf(zelkAllocs, sizeof zelkAllocs, "%.2f (%.2f+%.2f)", zelk.allocations, zelk.news, zelk.mallocs);
    std::snprintf(hostAllocs, sizeof hostAllocs, "%.2f (%.2f+%.2f)", host.allocations, host.news, host.mallocs);
    std::fprintf(out, "%-13s %9.1f %9.1f %9.1f %9.1f %6.2fx %6.2fx %4.1fx  %-15s %-15s %.2f%s\n", path.c_str(),
                 zelk.nanosecondsPerTrip, hostNs, net, floor.nanosecondsPerTrip,
                 zelk.nanosecondsPerTrip / floor.nanosecondsPerTrip, netRatio, goal, zelkAllocs, hostAllocs,
                 netAllocations, met ? "" : "  above goal");
  }
  std::fprintf(out, "allocations per round trip: total (operator new + malloc/realloc)\n");
}

}  // namespace zelk::bench
