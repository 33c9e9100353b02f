// What watching the paths costs a cycle: 16 simulated meters of 24 channels, every channel
// ticked, the data table and a CSV data file on, each cycle with and without the change from the
// start (a monitor channel per meter), limits and transient events. Twice: with the host's
// work alone (no line rate, no latency), and with the simulated meters' line and latency model,
// where a cycle waits for the meters as it does on a bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "host_cost_rack.h"
#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "run/run_monitor.h"
#include "simulator/sim_bridge.h"

namespace zerin {
namespace {

// The rack of host_cost_rack.h, or one with the meters' own line rate and latency; the data
// table on.
struct Rack : BenchRack {
  explicit Rack(bool latency) : BenchRack(Shape{!latency, 0, true}) {}
};

// state.range(0): 1 = the meters' latency model; state.range(1): 1 = the watch on.
void BM_CycleWatch(benchmark::State& state) {
  const bool latency = state.range(0) != 0;
  const bool watch = state.range(1) != 0;
  Rack r(latency);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zerin-bench-monitor-" + std::to_string(getpid()) + ".csv"))
                               .string();
  CsvRecordSink csv(path, r.rack, r.map);
  csv.Restart();
  csv.WriteColumnTitles("");
  RunMonitor monitor(r.rack, r.map, r.acq);
  if (watch) {
    MonitorSettings s;
    for (int d = 0; d < 16; ++d) s.monitor[d] = 23;
    s.limitDb = 0.2;
    s.floorDbm = -60;
    s.eventDb = 0.5;
    s.eventMinMs = 10;
    monitor.Configure(s);
    std::string error;
    monitor.StartRun(path + ".events.csv", "", error);
    r.acq.record = monitor.Through(&csv);
  } else {
    r.acq.record = &csv;
  }
  for (auto _ : state) {
    r.acq.AcquireOnce();
    if (r.acq.sampleCount >= 31000) r.acq.sampleCount = 1;  // the table within its rows
  }
  monitor.EndRun();
  state.counters["cycles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".events.csv");
}
BENCHMARK(BM_CycleWatch)
    ->ArgNames({"latency", "watch"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zerin
