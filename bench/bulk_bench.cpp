// Bulk sampling: the analysis view over runs of 200 000 blocks (about 1 GB each) against a
// plain sequential read of the same file (cat). Two runs: a kind one, whose gains rarely change,
// and a hard one, whose light sits at a range boundary on every channel so that every reading's
// gain differs from the one before (noise at a range boundary). Measured: the view reading
// every record, the first view of a file without its min/max index (the load builds it and
// makes the whole run's drawing ready on the way, then the view), later views from the index of
// the whole run and of windows in it, and `zerin --headless --bulk-view` end to end, first and
// later views, as users run it; the export of one hour at 85 scans a second on 24 channels, and
// the host's cost per block of a capture from the simulated meter at its fastest rate. The
// files go to the system's temporary folder and are deleted at the end. BM_CatThenFirstView and
// BM_HeadlessBulkView time cat and the view pair by pair; the figures of the goals come from
// them and from BM_LaterView.
//
//   zerin-bench-bulk [--benchmark_filter=...]
// Environment: ZERIN_BENCH_DIR the folder; ZERIN_BENCH_BLOCKS the runs' blocks (2000000 for
// about 10 GB); ZERIN_BENCH_NO_HOUR=1 skips the hour file (and so the export);
// ZERIN_BENCH_NO_HARD=1 skips the hard run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bulk/bulk_capture.h"
#include "bulk/bulk_export.h"
#include "bulk/bulk_index.h"
#include "bulk/bulk_store.h"
#include "bulk/bulk_view.h"
#include "bulk/meter_tables.h"
#include "rack/channel_history.h"
#include "rack/channel_map.h"
#include "simulator/sim_bridge.h"
#include "usb/link.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

long long runBlocks() {
  const char* b = std::getenv("ZERIN_BENCH_BLOCKS");
  return b ? std::atoll(b) : 200'000;
}
const long long kRunBlocks = runBlocks();
constexpr long long kHourBlocks = 85 * 3600 / 50;  // one hour at 85 scans a second

std::string benchDir() {
  const char* d = std::getenv("ZERIN_BENCH_DIR");
  return d ? d : fs::temp_directory_path().string();
}

// One meter behind the simulated backend, opened into a rack, with the run state around it.
struct Bench {
  SimBridge bridge;
  DeviceRack rack;
  ChannelMap map{rack};
  ChannelHistory history;
  explicit Bench(double bulkRate = 500) {
    ResetUSBLink();
    sim::MeterConfig config;
    for (int c = 0; c < 24; ++c) config.channelSignals[c] = {sim::SignalKind::Constant, -8.0 - c};
    config.channelSignals[0] = {sim::SignalKind::Sine, -20, 0.0, 0, 14, 7};  // changes gains
    config.bulkRate[4] = bulkRate;
    bridge.add(config);
    setBridge(&bridge);
    DeviceSelection sel{1, {0}};
    rack.OpenDevices(sel, [](const std::string&) {});
  }
  ~Bench() {
    rack.CloseAll();
    setBridge(nullptr);
  }
  sim::SimMeter& meter() { return bridge.meter(0); }
};

// Per channel a pool of readings the meter gives for its signal, with noise, so that the file
// holds what a capture would: readings drawn from the pools, 85 scans a second. A kind run's
// gains rarely change (channel 0 sweeps slowly through a few ranges); a hard run's light sits
// at a range boundary on every channel, and the noise moves every channel's gain on every
// scan (the readings alternate between the ranges on either side of the boundary).
enum class RunKind { Kind, Hard };

using Pool = std::vector<std::array<uint8_t, 3>>;
constexpr int kPool = 256;

std::array<uint8_t, 3> readingAt(Bench& b, int c, double levelDbm) {
  sim::Signal s;
  s.kind = sim::SignalKind::Constant;
  s.levelDbm = levelDbm;
  b.meter().setSignal(c, s);
  uint16_t adc = 0;
  uint8_t gain = 0;
  b.meter().reading(c, adc, gain);
  return {static_cast<uint8_t>(adc & 0xFF), static_cast<uint8_t>(adc >> 8), gain};
}

// Pools per channel: a kind run's one pool (slot c * 2), a hard run's readings below the
// boundary (c * 2) and above it (c * 2 + 1).
std::vector<Pool> makePools(Bench& b, RunKind kind) {
  std::vector<Pool> pools(48);
  for (int c = 0; c < 24; ++c) {
    const sim::Signal saved = b.meter().config().channelSignals[c];
    if (kind == RunKind::Kind) {
      for (int i = 0; i < kPool; ++i)
        pools[c * 2].push_back(readingAt(
            b, c, (c == 0 ? -20 + 14 * std::sin(i * 0.1) : saved.levelDbm) + 0.02 * (i % 17)));
    } else {
      // The range boundary between -36 and -26 dBm (a range is 10 dB), found by bisection on
      // the gain the meter picks; then readings up to 0.3 dB either side of it.
      double lo = -36 + 0.1 * c, hi = lo + 10;
      const uint8_t gainLo = readingAt(b, c, lo)[2];
      for (int k = 0; k < 40; ++k) {
        const double mid = (lo + hi) / 2;
        (readingAt(b, c, mid)[2] == gainLo ? lo : hi) = mid;
      }
      for (int i = 0; i < kPool; ++i) {
        const double d = 0.3 * (i + 1) / kPool;
        pools[c * 2].push_back(readingAt(b, c, lo - d));
        pools[c * 2 + 1].push_back(readingAt(b, c, hi + d));
      }
    }
    b.meter().setSignal(c, saved);
  }
  return pools;
}

void writeRun(Bench& b, const std::string& path, long long blocks, RunKind kind = RunKind::Kind) {
  const std::vector<Pool> pools = makePools(b, kind);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<uint8_t> chunk;
  chunk.reserve(256 * kBulkRecordBytes);
  // 85 scans a second; a run that would then outlast the stamps' hour byte is taken as 24 hours
  // at a faster rate (10 GB is a day at the fastest speed code).
  const double rate = blocks * 50 / 85.0 / 3600 > 200 ? blocks * 50 / (24 * 3600.0) : 85.0;
  const double minutes = blocks * 50 / rate / 60.0;
  const HmsSplit t = SplitMinutes(minutes);
  std::vector<uint8_t> rec(kBulkRecordBytes, 0);
  WriteHeader(rec.data(), {t.hours, t.minutes, t.seconds, static_cast<int>(blocks & 0xFFFF)});
  chunk.insert(chunk.end(), rec.begin(), rec.end());
  uint32_t x = 2463534242u;
  for (long long k = 0; k < blocks; ++k) {
    for (int s = 0; s < 50; ++s) {
      for (int c = 0; c < 24; ++c) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const Pool& pool = pools[c * 2 + (kind == RunKind::Hard ? (k * 50 + s + c) % 2 : 0)];
        const int i = kind == RunKind::Kind && c == 0 ? static_cast<int>((k * 50 + s) / 40 % kPool)
                                                      : static_cast<int>(x % kPool);
        std::memcpy(rec.data() + bulkSampleOffset(s, c), pool[i].data(), 3);
      }
    }
    const long long q = static_cast<long long>(k * 50 / rate * 250);
    WriteStamp(rec.data(), {static_cast<int>(q / 250 / 3600), static_cast<int>(q / 250 / 60 % 60),
                            static_cast<int>(q / 250 % 60), static_cast<int>(q % 250)});
    chunk.insert(chunk.end(), rec.begin(), rec.end());
    if (chunk.size() >= 256 * kBulkRecordBytes) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  // On the disk before anything is timed, as a capture's file is long before it is viewed.
  std::fflush(f);
  ::fdatasync(::fileno(f));
  std::fclose(f);
  // The meter's tables beside the file, as a capture keeps them.
  std::string error;
  if (!SaveMeterTables(*b.rack.meter(0), MeterTablesPath(path), error))
    std::fprintf(stderr, "%s\n", error.c_str());
}

long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}
// User and system time of the finished child processes.
double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// The kind run (0) and the hard run (1).
std::string runPath(int kind = 0) {
  return benchDir() + (kind == 0 ? "/zerin-bench-run.bin" : "/zerin-bench-hard.bin");
}
std::string hourPath() { return benchDir() + "/zerin-bench-hour.bin"; }

void warm(const std::string& path) {
  const std::string cmd = "cat '" + path + "' > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
}

// The reference: cat of the file to /dev/null, warm page cache.
void BM_CatToDevNull(benchmark::State& state) {
  warm(runPath());
  const std::string cmd = "cat '" + runPath() + "' > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
  state.SetBytesProcessed(state.iterations() * fs::file_size(runPath()));
}

// The same in process: read() in 128 KiB pieces.
void BM_SequentialRead(benchmark::State& state) {
  warm(runPath());
  std::vector<char> buf(128 << 10);
  for (auto _ : state) {
    const int fd = ::open(runPath().c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * fs::file_size(runPath()));
}

struct CountingSink final : BulkGraphSink {
  void addPoint(int, double, double y) override {
    ++points;
    sum += y;
  }
  long long points = 0;
  double sum = 0;
};

// "Update Graph" over the whole run, 24 channels ticked. Arg: 0 the view as it runs (vector
// scans), 1 corrected values reading by reading, 2 every reading converted.
void BM_ViewWholeRun(benchmark::State& state) {
  Bench b;
  BulkSession session;
  const BulkLoadResult loaded = LoadBulkFile(session, runPath());
  if (!loaded.loaded) {
    state.SkipWithError("no run file");
    return;
  }
  warm(runPath());
  BulkView view(b.rack, b.history, session);
  CountingSink sink;
  view.sink = &sink;
  view.options.ticked.fill(true);
  const ExtremesMethod methods[] = {ExtremesMethod::Fastest, ExtremesMethod::ScalarKeys,
                                    ExtremesMethod::EveryReading};
  view.options.method = methods[state.range(0)];
  view.options.useIndex = false;
  const long rssBefore = statusKb("VmRSS:");
  resetPeakRss();
  BulkViewResult r;
  for (auto _ : state) r = view.DisplayBulkGraph(WholeRunWindow(session.header));
  state.counters["points"] = static_cast<double>(r.pointsDrawn);
  state.counters["bucket_w"] = static_cast<double>(r.bucketWidth);
  state.counters["vector_%"] = 100.0 * r.vectorReadings / (kRunBlocks * 1200.0);
  state.counters["readings/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRunBlocks * 1200, benchmark::Counter::kIsRate);
  state.counters["rss_growth_MB"] = (statusKb("VmRSS:") - rssBefore) / 1024.0;
  state.counters["peak_growth_MB"] = (statusKb("VmHWM:") - rssBefore) / 1024.0;
  state.SetBytesProcessed(state.iterations() * fs::file_size(runPath()));
}

// Loads the run file (building its index when it has none) and draws "Update Graph" over the
// whole run with 24 channels ticked; false when there is no run file.
bool firstView(Bench& b, CountingSink& sink, BulkViewResult& r, const std::string& path) {
  BulkSession session;
  if (!LoadBulkFile(session, path).loaded) return false;
  BulkView view(b.rack, b.history, session);
  view.sink = &sink;
  view.options.ticked.fill(true);
  r = view.DisplayBulkGraph(WholeRunWindow(session.header));
  return true;
}

// The first view of a file without an index: the load (which builds the index, reading every
// record once) and "Update Graph" over the whole run, 24 channels ticked.
void BM_FirstView(benchmark::State& state) {
  Bench b;
  warm(runPath());
  CountingSink sink;
  const long rssBefore = statusKb("VmRSS:");
  resetPeakRss();
  BulkViewResult r;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(BulkIndexPath(runPath()));
    state.ResumeTiming();
    if (!firstView(b, sink, r, runPath())) {
      state.SkipWithError("no run file");
      return;
    }
  }
  state.counters["from_index"] = r.fromIndex;
  state.counters["points"] = static_cast<double>(r.pointsDrawn);
  state.counters["index_MB"] = fs::file_size(BulkIndexPath(runPath())) / 1e6;
  state.counters["rss_growth_MB"] = (statusKb("VmRSS:") - rssBefore) / 1024.0;
  state.counters["peak_growth_MB"] = (statusKb("VmHWM:") - rssBefore) / 1024.0;
  state.SetBytesProcessed(state.iterations() * fs::file_size(runPath()));
}

// The goal's own measure: cat of the file and the first view of it (load and "Update Graph" of
// the whole run, the index built on the way), timed pair by pair on a warm page cache; the
// iteration's time is the first view's, `cat_ms` the cat's just before it, `ratio` the two.
// Arg: the kind run (0) or the hard run (1).
void BM_CatThenFirstView(benchmark::State& state) {
  Bench b;
  const std::string path = runPath(static_cast<int>(state.range(0)));
  warm(path);
  const std::string cmd = "cat '" + path + "' > /dev/null";
  CountingSink sink;
  const long rssBefore = statusKb("VmRSS:");
  const long anonBefore = statusKb("RssAnon:");
  resetPeakRss();
  double catSum = 0, viewSum = 0, catCpu = 0, viewCpu = 0;
  bool lastFromOverview = false;
  for (auto _ : state) {
    fs::remove(BulkIndexPath(path));
    ::sync();  // every pair starts with nothing waiting to be written
    const double catCpu0 = childCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
    const auto t1 = std::chrono::steady_clock::now();
    catCpu += childCpuSeconds() - catCpu0;
    const double viewCpu0 = cpuSeconds();
    BulkViewResult r;
    if (!firstView(b, sink, r, path)) {
      state.SkipWithError("no run file");
      return;
    }
    const auto t2 = std::chrono::steady_clock::now();
    viewCpu += cpuSeconds() - viewCpu0;
    lastFromOverview = r.fromOverview;
    benchmark::DoNotOptimize(r.pointsDrawn);
    const double cat = std::chrono::duration<double>(t1 - t0).count();
    const double first = std::chrono::duration<double>(t2 - t1).count();
    catSum += cat;
    viewSum += first;
    state.SetIterationTime(first);
  }
  state.counters["from_overview"] = lastFromOverview;
  state.counters["cat_ms"] = catSum / state.iterations() * 1e3;
  state.counters["ratio"] = viewSum / catSum;
  // Processor time (user and system, all threads): what a busy machine's share does not change.
  state.counters["cat_cpu_ms"] = catCpu / state.iterations() * 1e3;
  state.counters["view_cpu_ms"] = viewCpu / state.iterations() * 1e3;
  state.counters["peak_growth_MB"] = (statusKb("VmHWM:") - rssBefore) / 1024.0;
  state.counters["anon_growth_MB"] = (statusKb("RssAnon:") - anonBefore) / 1024.0;
}

// Later views from the index (built by the first): the load, then "Update Graph" of the whole
// run (0), of one hour from 2:17:23 (1), of 10 s from 1:00:07 (2), of the whole run with
// 10 000 buckets (3); 24 channels. Second arg: the kind run (0) or the hard run (1).
void BM_LaterView(benchmark::State& state) {
  Bench b;
  const std::string path = runPath(static_cast<int>(state.range(1)));
  BulkSession probe;
  if (!LoadBulkFile(probe, path).loaded) {
    state.SkipWithError("no run file");
    return;
  }
  const BulkWindow windows[] = {WholeRunWindow(probe.header),
                                {2, 17, 23, 1, 0, 0},
                                {1, 0, 7, 0, 0, 10},
                                WholeRunWindow(probe.header)};
  CountingSink sink;
  const long rssBefore = statusKb("VmRSS:");
  const long anonBefore = statusKb("RssAnon:");
  resetPeakRss();
  BulkViewResult r;
  for (auto _ : state) {
    BulkSession session;
    LoadBulkFile(session, path);
    BulkView view(b.rack, b.history, session);
    view.sink = &sink;
    view.options.ticked.fill(true);
    view.options.points = state.range(0) == 3 ? 10'000 : 0;
    r = view.DisplayBulkGraph(windows[state.range(0)]);
  }
  state.counters["from_index"] = r.fromIndex;
  state.counters["buckets"] = static_cast<double>(r.buckets);
  state.counters["bucket_w"] = static_cast<double>(r.bucketWidth);
  state.counters["records_read"] = static_cast<double>(r.recordsRead);
  state.counters["rss_growth_MB"] = (statusKb("VmRSS:") - rssBefore) / 1024.0;
  state.counters["peak_growth_MB"] = (statusKb("VmHWM:") - rssBefore) / 1024.0;
  state.counters["anon_growth_MB"] = (statusKb("RssAnon:") - anonBefore) / 1024.0;
}

// `zerin --headless --bulk-view FILE --csv OUT` end to end, as users run it (the program's
// start, the meter's tables read from beside the file, the load, the view and the CSV rows).
// Args: the kind run (0) or the hard run (1); a later view, the index present (0), or the first
// view of the file (1: no index, the load builds it); the meter's tables from beside the file
// (0) or from a simulated meter opened for the view (1: `--simulate 1`). Each view is paired
// with a cat of the file just before it on a warm page cache (`cat_ms`, `ratio`: the view's
// time over the cat's).
void BM_HeadlessBulkView(benchmark::State& state) {
  const std::string path = runPath(static_cast<int>(state.range(0)));
  const bool first = state.range(1) != 0;
  const std::string out = benchDir() + "/zerin-bench-view.csv";
  const std::string view = std::string("'") + ZERIN_PROGRAM + "' --headless " +
                           (state.range(2) != 0 ? "--simulate 1 " : "") + "--bulk-view '" + path +
                           "' --csv '" + out + "' > /dev/null";
  const std::string cat = "cat '" + path + "' > /dev/null";
  warm(path);
  if (!first && std::system(view.c_str()) != 0) state.SkipWithError("zerin --bulk-view failed");
  double catSum = 0, viewSum = 0;
  for (auto _ : state) {
    if (first) fs::remove(BulkIndexPath(path));
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cat.c_str()) != 0) state.SkipWithError("cat failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (std::system(view.c_str()) != 0) state.SkipWithError("zerin --bulk-view failed");
    const auto t2 = std::chrono::steady_clock::now();
    catSum += std::chrono::duration<double>(t1 - t0).count();
    viewSum += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["cat_ms"] = catSum / state.iterations() * 1e3;
  state.counters["ratio"] = viewSum / catSum;
  fs::remove(out);
}

// The load's check of a 200 000-block file: with its index, the index vouches for the stamps.
void BM_LoadCheck(benchmark::State& state) {
  warm(runPath());
  for (auto _ : state) {
    BulkSession session;
    benchmark::DoNotOptimize(LoadBulkFile(session, runPath()).loaded);
  }
}

// "Write to File" of one hour at 85 scans a second, 24 channels, full rate.
void BM_ExportHour(benchmark::State& state) {
  Bench b;
  BulkSession session;
  if (!LoadBulkFile(session, hourPath()).loaded) {
    state.SkipWithError("no hour file");
    return;
  }
  TFiles csv;
  csv.sepChar = ',';
  BulkExport exporter(b.rack, b.history, session, csv);
  BulkExportRequest request;
  request.fileName = benchDir() + "/zerin-bench-export.csv";
  request.window = {0, 0, 0, 1, 0, 1};
  request.ticked.fill(true);
  BulkExportResult r;
  for (auto _ : state) r = exporter.WriteToFile(request);
  state.counters["rows"] = static_cast<double>(r.rows);
  state.counters["values/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * r.values), benchmark::Counter::kIsRate);
  state.counters["MB_written"] = fs::file_size(request.fileName) / 1e6;
  fs::remove(request.fileName);
}

// A capture on the real clock from the simulated meter sampling at `rate` scans a second: CPU
// time per block (host and simulated meter together, both in this process), scans the meter
// had to drop while the capture ran, samples that did not arrive.
void BM_CaptureBlocks(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const long long blocks = state.range(1);
  struct Hooks final : BulkCaptureHooks {
    void blockWritten(long long n) override {
      if (n == 1) {
        cpuAtFirst = cpuSeconds();
        wallAtFirst = std::chrono::steady_clock::now();
        lostAtFirst = meter->bulkLost();
      }
      if (n == blocks) {
        cpuAtLast = cpuSeconds();
        wallAtLast = std::chrono::steady_clock::now();
        lostAtLast = meter->bulkLost();
        capture->acquisitionStop = true;
      }
    }
    BulkAcquisition* capture = nullptr;
    sim::SimMeter* meter = nullptr;
    long long blocks = 0;
    double cpuAtFirst = 0, cpuAtLast = 0;
    std::chrono::steady_clock::time_point wallAtFirst, wallAtLast;
    uint64_t lostAtFirst = 0, lostAtLast = 0;
  };
  double cpuPerBlock = 0, wallPerBlock = 0, lostBefore = 0, lost = 0, missing = 0;
  for (auto _ : state) {
    Bench b(rate);
    BulkSession session;
    session.folder = benchDir();
    Hooks hooks;
    hooks.blocks = blocks;
    hooks.meter = &b.meter();
    BulkAcquisition capture(b.rack, session, hooks);
    hooks.capture = &capture;
    capture.targetFile = benchDir() + "/zerin-bench-capture.bin";
    capture.Run(CaptureMode::Bulk);
    cpuPerBlock = (hooks.cpuAtLast - hooks.cpuAtFirst) / (blocks - 1);
    wallPerBlock =
        std::chrono::duration<double>(hooks.wallAtLast - hooks.wallAtFirst).count() / (blocks - 1);
    lostBefore = static_cast<double>(hooks.lostAtFirst);
    lost = static_cast<double>(hooks.lostAtLast - hooks.lostAtFirst);
    std::ifstream in(capture.targetFile, std::ios::binary);
    std::vector<char> rec(kBulkRecordBytes);
    in.read(rec.data(), kBulkRecordBytes);
    while (in.read(rec.data(), kBulkRecordBytes))
      for (size_t i = 2; i < kBulkBlockBytes; i += 3)
        missing += static_cast<uint8_t>(rec[i]) == kMissingSampleGain;
    fs::remove(capture.targetFile);
    fs::remove(BulkIndexPath(capture.targetFile));
    fs::remove(capture.targetFile + ".journal");
  }
  state.counters["cpu_us/block"] = cpuPerBlock * 1e6;
  state.counters["block_ms"] = 50 / rate * 1e3;
  state.counters["wall_ms/block"] = wallPerBlock * 1e3;
  state.counters["lost_in_settling"] = lostBefore;  // during the speed command's 1 s pause
  state.counters["lost_scans"] = lost;
  state.counters["missing_samples"] = missing;
}

BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewWholeRun)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewWholeRun)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ViewWholeRun)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FirstView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CatThenFirstView)
    ->ArgName("hard")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_LaterView)
    ->ArgNames({"window", "hard"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_HeadlessBulkView)
    ->ArgNames({"hard", "first", "simulate"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_LoadCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CaptureBlocks)
    ->Args({2500, 150})
    ->Args({20000, 400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace zerin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    zerin::Bench b;
    std::fprintf(stderr, "writing %s, %s and %s ...\n", zerin::runPath(0).c_str(),
                 zerin::runPath(1).c_str(), zerin::hourPath().c_str());
    zerin::writeRun(b, zerin::runPath(0), zerin::kRunBlocks);
    if (!std::getenv("ZERIN_BENCH_NO_HARD"))
      zerin::writeRun(b, zerin::runPath(1), zerin::kRunBlocks, zerin::RunKind::Hard);
    if (!std::getenv("ZERIN_BENCH_NO_HOUR"))
      zerin::writeRun(b, zerin::hourPath(), zerin::kHourBlocks);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int kind : {0, 1}) {
    std::filesystem::remove(zerin::runPath(kind));
    std::filesystem::remove(zerin::BulkIndexPath(zerin::runPath(kind)));
    std::filesystem::remove(zerin::MeterTablesPath(zerin::runPath(kind)));
  }
  std::filesystem::remove(zerin::BulkIndexPath(zerin::hourPath()));
  std::filesystem::remove(zerin::hourPath());
  std::filesystem::remove(zerin::MeterTablesPath(zerin::hourPath()));
  return 0;
}
