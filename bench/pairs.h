#pragma once
// The hot paths measured in pairs: each through Zelk and the headless host
// ("zelk"), the same host calls into a stand-in whose handlers do nothing
// ("host"), and the same work done directly with Lua or a hash map
// ("floor"). Benchmarks are named Pair/<path>/<kind>; each reports its round
// trips per iteration and its heap allocations per round trip, from which
// the pair table is made.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"

namespace zelk::bench {

constexpr const char* kTripsCounter = "trips";
constexpr const char* kAllocationsCounter = "allocs/trip";
constexpr const char* kNewsCounter = "news/trip";
constexpr const char* kMallocsCounter = "mallocs/trip";

// Counts the allocations of the timed loop; Finish reports them per trip.
class Meter {
 public:
  Meter() : start_(Allocations()) {}
  void Finish(benchmark::State& state, int tripsPerIteration) const;

 private:
  AllocationCount start_;
};

// A console reporter that also keeps each pair's figures, taking the fastest
// of repeated runs, and prints the pair table at the end.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  PairReporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  void PrintPairs(std::FILE* out) const;

 private:
  struct Figures {
    double nanosecondsPerTrip = -1;
    double allocations = 0, news = 0, mallocs = 0;
  };
  std::map<std::string, std::map<std::string, Figures>> pairs_;  // path -> kind -> figures
};

}  // namespace zelk::bench
