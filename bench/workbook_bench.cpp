// XLS workbook: the cost of adding a sample row of 24 channels to the workbook in memory, and of
// writing the whole workbook to disk (build of the BIFF8 stream alone, and the atomic save with
// its flush to disk), after 1 000, 10 000 and 60 000 rows; and of reading it back to continue it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/biff8_writer.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 24;

std::vector<XlsSlotValue> Values(int n) {
  std::vector<XlsSlotValue> v(kChannels);
  for (int g = 0; g < kChannels; ++g) v[g] = {g, -10.0 - g - n * 1e-4 + 1.0 / 3};
  return v;
}

void AddRow(Workbook& wb, const XlsPlacement& place, int n, const std::vector<XlsSlotValue>& v) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", n / 3600000 % 24, n / 60000 % 60,
                n / 1000 % 60, n % 1000);
  WriteSampleRow(wb, place, n, {"3/14/26", stamp, 23.5, "1550", v});
}

// A data file with the fixed cells, one block and `rows` samples.
Workbook Filled(int rows, const std::string& file) {
  Workbook wb;
  XlsPlacement place;
  wb.setFileName(file);
  wb.setText(0, 0, kWorkbookBanner);
  WriteBlockStart(wb, place, "benchmark", Values(0));
  for (int n = 0; n < rows; ++n) AddRow(wb, place, n, Values(n));
  return wb;
}

std::string TempFile() {
  std::string dir = (fs::temp_directory_path() / "zerin-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  return dir + "/data.xls";
}

void RemoveTemp(const std::string& file) {
  std::error_code ec;
  fs::remove_all(fs::path(file).parent_path(), ec);
}

void BM_AddSampleRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Workbook wb = Filled(rows, {});
  const XlsPlacement place;
  const auto values = Values(rows);
  int added = 0;
  for (auto _ : state) {
    AddRow(wb, place, rows + added, values);
    if (++added == 1000) {  // keep the workbook at its size
      state.PauseTiming();
      for (int n = 0; n < added; ++n)
        for (int c = 0; c < 5 + kChannels; ++c) wb.erase(c, SampleRowIndex(place, rows + n));
      added = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BuildStream(benchmark::State& state) {
  const Workbook wb = Filled(static_cast<int>(state.range(0)), {});
  size_t bytes = 0;
  for (auto _ : state) {
    const auto stream = BuildBiff8Stream(wb);
    bytes = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_SaveWorkbook(benchmark::State& state) {
  const std::string file = TempFile();
  const Workbook wb = Filled(static_cast<int>(state.range(0)), file);
  for (auto _ : state) WriteWorkbook(wb);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  RemoveTemp(file);
}

void BM_LoadWorkbook(benchmark::State& state) {
  const std::string file = TempFile();
  WriteWorkbook(Filled(static_cast<int>(state.range(0)), file));
  for (auto _ : state) {
    Workbook read = LoadWorkbookFile(file);
    benchmark::DoNotOptimize(read.cellCount());
  }
  RemoveTemp(file);
}

BENCHMARK(BM_AddSampleRow)->Arg(1000)->Arg(10000)->Arg(60000);
BENCHMARK(BM_BuildStream)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWorkbook)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorkbook)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerin
