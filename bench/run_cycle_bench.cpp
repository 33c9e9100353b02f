// Host cost of one acquisition cycle: 16 simulated meters of 24 channels, every channel ticked,
// the data table and the CSV data file on, no bridge latency. The simulated meters' own work
// (turning modelled power into ADC values) is measured apart and reported as a counter, so the
// host's share can be read off.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "host_cost_rack.h"
#include "run/csv_record_sink.h"

namespace zerin {
namespace {

// The rack with the data table on.
struct Rack16 : BenchRack {
  Rack16() : BenchRack(Shape{true, 0, true}) {}
};

void BM_CycleTableAndCsv(benchmark::State& state) {
  Rack16 r;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zerin-bench-" + std::to_string(getpid()) + ".csv"))
                               .string();
  CsvRecordSink csv(path, r.rack, r.map);
  csv.Restart();
  csv.WriteColumnTitles("");
  r.acq.record = &csv;
  for (auto _ : state) {
    r.acq.AcquireOnce();
    if (r.acq.sampleCount >= 31000) {  // keep the table within its value rows
      r.acq.sampleCount = 0;
    }
  }
  state.counters["channel-samples/s"] =
      benchmark::Counter(384.0 * state.iterations(), benchmark::Counter::kIsRate);
  std::filesystem::remove(path);
}
BENCHMARK(BM_CycleTableAndCsv)->Unit(benchmark::kMicrosecond)->MinTime(3);

// The simulated meters alone: what one cycle's 16 readouts cost inside the meters.
void BM_SimulatedReadoutsOnly(benchmark::State& state) {
  Rack16 r;
  for (auto _ : state) {
    for (int d = 0; d < 16; ++d) r.rack.meter(d)->GetChannelBuffer();
  }
}
BENCHMARK(BM_SimulatedReadoutsOnly)->Unit(benchmark::kMicrosecond)->MinTime(2);

// Memory after 100 000 cycles on 384 channels, table and statistics on (headless).
void BM_PeakMemory100kCycles(benchmark::State& state) {
  for (auto _ : state) {
    Rack16 r;
    for (int i = 0; i < 100000; ++i) {
      r.acq.AcquireOnce();
      if (r.acq.sampleCount >= 32000 + 1000) r.acq.sampleCount = 32000;  // time rows only
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak RSS MiB"] = u.ru_maxrss / 1024.0;
    state.counters["table MiB"] = r.table.bytesUsed() / 1048576.0;
  }
}
BENCHMARK(BM_PeakMemory100kCycles)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zerin
