// The data file of a live run, per sample of 24 channels, after 1 000, 10 000 and 60 000 rows:
// the CSV sink (one record appended per sample, the file opened and closed each time) and the
// XLS sink (the row into the workbook in memory; the whole workbook saved at most once a
// second). The XLS sample is measured at two periods on a fake clock: 1 ms (a save every
// 1 000 samples) and 1 s (a save with every sample). For comparison, the workbook read from
// disk and written back with every sample, as a component without a workbook in memory does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rack/channel_map.h"
#include "rack/rack.h"
#include "run/csv_record_sink.h"
#include "run/xls_record_sink.h"
#include "seams/clock.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 24;
const LocalDateTime kWhen{2026, 3, 14, 12, 0, 0, 0};

// A folder of its own for each benchmark, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    path_ = (fs::temp_directory_path() / "zerin-bench-df-XXXXXX").string();
    if (::mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One sample of 24 channels into `sink`.
void Sample(RecordSink& sink, int n) {
  sink.beginSample(n, kWhen, "12:00:00.000", 23.5, "1550");
  for (int g = 0; g < kChannels; ++g) sink.value(g, -10.0 - g - n * 1e-4 + 1.0 / 3);
  sink.endSample();
}

// No meters: the sinks take the samples they are given.
struct NoRack {
  DeviceRack rack;
  ChannelMap map{rack};
};

void BM_CsvSample(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TempFolder folder;
  NoRack none;
  CsvRecordSink sink(folder.file("run.csv"), none.rack, none.map);
  sink.Restart();
  for (int n = 0; n < rows; ++n) Sample(sink, n);
  int n = rows;
  for (auto _ : state) Sample(sink, n++);
  if (!sink.lastError().empty()) state.SkipWithError(sink.lastError().c_str());
  state.counters["file_MB"] = static_cast<double>(fs::file_size(folder.file("run.csv"))) / 1e6;
}

// The XLS sink on a fake clock: the sample `rows` is written again and again, so the workbook
// keeps its size while the clock moves on by the period.
void BM_XlsSample(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const uint64_t periodMs = static_cast<uint64_t>(state.range(1));
  FakeClock fake;
  ScopedClock scoped(fake);
  TempFolder folder;
  NoRack none;
  XlsRecordSink sink(none.rack, none.map);
  sink.fileName = folder.file("run.xls");
  sink.Init(true);
  sink.BlockStart("benchmark", 0);
  for (int n = 0; n < rows; ++n) Sample(sink, n);
  sink.Save();
  for (auto _ : state) {
    fake.advanceMillis(periodMs);
    Sample(sink, rows);
  }
  if (!sink.lastError().empty()) state.SkipWithError(sink.lastError().c_str());
  state.counters["file_MB"] = static_cast<double>(fs::file_size(sink.fileName)) / 1e6;
}

// Read the whole workbook, add the row, write it back: what every sample would cost without
// the workbook kept in memory.
void BM_XlsReadWriteEverySample(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  FakeClock fake;
  ScopedClock scoped(fake);
  TempFolder folder;
  NoRack none;
  XlsRecordSink sink(none.rack, none.map);
  sink.fileName = folder.file("run.xls");
  sink.Init(true);
  sink.BlockStart("benchmark", 0);
  for (int n = 0; n < rows; ++n) Sample(sink, n);
  sink.Save();
  for (auto _ : state) {
    ReadWorkbook(sink.workbook);
    Sample(sink, rows);
    WriteWorkbook(sink.workbook);
  }
}

BENCHMARK(BM_CsvSample)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XlsSample)
    ->ArgsProduct({{1000, 10000, 60000}, {1, 1000}})
    ->ArgNames({"rows", "period_ms"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XlsReadWriteEverySample)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
