// The live cycle's rate against the simulated rack on the real clock: 16 meters of 24 channels
// behind the in-process backend, each answering as `--simulate` makes it (reply bytes at
// 921 600 baud, handed over in USB packets of 62 bytes when full or when the bridge's 2 ms
// latency timer runs out), every channel measured, the data table on.
//
// - BM_RoundTrip: one meter's channel readout on its own, the time a cycle cannot beat.
// - BM_Cycle: AcquireOnce over all 384 channels, "Measure Temperature" off (0) and on (1);
//   the counters: cycles_per_s, round_trips (the cycle's time in lone readouts of one meter)
//   and stand_ins (readings that did not arrive in time: a starved host).
// - BM_CycleReplyDelay: the same with the meters' replies held back by the given microseconds
//   on top of the line and the packets (a slower meter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "host_cost_rack.h"

namespace zerin {
namespace {

constexpr int kMeters = BenchRack::kMeters;

// The meters on their own line and latency timer, with the data table on.
struct SimRack : BenchRack {
  explicit SimRack(uint32_t replyDelayMicros = 0)
      : BenchRack(Shape{false, replyDelayMicros, true}) {}
  int standIns() const {
    int n = 0;
    for (int d = 0; d < kMeters; ++d) n += acq.health.state(d).replacedReadings;
    return n;
  }
};

// Seconds of one lone channel readout of meter 0, the median of a few.
double roundTripSeconds(SimRack& r) {
  std::array<double, 21> t{};
  for (double& x : t) {
    const auto a = std::chrono::steady_clock::now();
    r.rack.meter(0)->GetChannelBuffer();
    x = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void BM_RoundTrip(benchmark::State& state) {
  SimRack r;
  if (!r.opened) state.SkipWithError("the rack did not open");
  int failed = 0;
  for (auto _ : state) failed += r.rack.meter(0)->GetChannelBuffer() != 1;
  state.counters["failed"] = failed;
}
BENCHMARK(BM_RoundTrip)->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);

void runCycles(benchmark::State& state, SimRack& r, bool temperature) {
  if (!r.opened) state.SkipWithError("the rack did not open");
  const double roundTrip = roundTripSeconds(r);
  r.acq.options.measureTemperature = temperature;
  r.acq.options.celsius = true;
  int noTemperature = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    r.acq.AcquireOnce();
    noTemperature += temperature && std::isnan(r.acq.lastTemperature);
    if (r.acq.sampleCount >= 30000) r.acq.sampleCount = 1;  // within the table's rows
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double n = static_cast<double>(state.iterations());
  state.counters["cycles_per_s"] = n / seconds;
  state.counters["round_trip_ms"] = roundTrip * 1e3;
  state.counters["round_trips"] = seconds / n / roundTrip;
  state.counters["stand_ins"] = r.standIns();
  state.counters["no_temperature"] = noTemperature;
}

// Arg: "Measure Temperature" off (0) or on (1).
void BM_Cycle(benchmark::State& state) {
  SimRack r;
  runCycles(state, r, state.range(0) != 0);
}
BENCHMARK(BM_Cycle)
    ->ArgName("temperature")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arg: the meters' extra reply delay in microseconds; temperature on.
void BM_CycleReplyDelay(benchmark::State& state) {
  SimRack r(static_cast<uint32_t>(state.range(0)));
  runCycles(state, r, true);
}
BENCHMARK(BM_CycleReplyDelay)
    ->ArgName("delay_us")
    ->Arg(2000)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
