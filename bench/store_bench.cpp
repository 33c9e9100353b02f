// What the fleet store costs the live cycle: 16 simulated meters of 24 channels, every channel
// ticked, the CSV data file on, continuous cycles; once without the store and once with every
// sample also going into a local PostgreSQL server. Also reported: whether the store kept up (the
// samples still waiting when the cycles end, how long the worker then needs to put them in, and
// the sustained ingest: samples stored per second until the store holds the last one),
// and the processor time per stored sample of the store's worker and, when the server is the
// local test cluster, of the server.
//
// The server: ZERIN_BENCH_STORE (a connection string to a database the benchmark may fill), or
// the test cluster of scripts/pgcluster through ZERIN_TEST_PGHOST (a database "zerin_bench" is
// made afresh there). Without either, the store benchmark is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "cpu_account.h"
#include "host_cost_rack.h"
#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_sink.h"

namespace zerin {
namespace {

std::string tempPath(const char* what) {
  return (std::filesystem::temp_directory_path() /
          ("zerin-store-bench-" + std::to_string(getpid()) + what))
      .string();
}

// A connection string to an empty database, or "" when there is no server to use.
std::string benchDatabase() {
  if (const char* c = std::getenv("ZERIN_BENCH_STORE"); c && *c) return c;
  const char* host = std::getenv("ZERIN_TEST_PGHOST");
  if (!host || !*host) return {};
  const std::string admin = std::string("host=") + host + " user=postgres dbname=postgres";
  PgConnection conn;
  if (!conn.open(admin) || !conn.exec("DROP DATABASE IF EXISTS zerin_bench WITH (FORCE)") ||
      !conn.exec("CREATE DATABASE zerin_bench"))
    return {};
  return std::string("host=") + host + " user=postgres dbname=zerin_bench";
}

// The data folder of the local test cluster when the benchmark writes into it, else "".
std::string localServerData() {
  if (const char* c = std::getenv("ZERIN_BENCH_STORE"); c && *c) return {};
  const char* data = std::getenv("ZERIN_TEST_PGDATA");
  return data ? data : "";
}

// Processor time taken beside the calling (cycle) thread from construction to report(): by the
// other threads of this process (the store's worker) and by the local server.
class BesideTheCycle {
 public:
  BesideTheCycle() : data_(localServerData()) {
    process_ = cpuMicros(CLOCK_PROCESS_CPUTIME_ID);
    thread_ = cpuMicros(CLOCK_THREAD_CPUTIME_ID);
    server_ = serverRunNanos(data_);
  }
  // Per stored sample, as the counters "worker-cpu-us" and "server-cpu-us".
  void report(benchmark::State& state, int64_t stored) const {
    if (stored <= 0) return;
    const double worker = (cpuMicros(CLOCK_PROCESS_CPUTIME_ID) - process_) -
                          (cpuMicros(CLOCK_THREAD_CPUTIME_ID) - thread_);
    state.counters["worker-cpu-us"] = worker / static_cast<double>(stored);
    if (data_.empty()) return;
    const double server = static_cast<double>(serverRunNanos(data_) - server_) / 1e3;
    state.counters["server-cpu-us"] = server / static_cast<double>(stored);
  }

 private:
  std::string data_;
  double process_ = 0, thread_ = 0;
  int64_t server_ = 0;
};

// The rack with its CSV data file, and, when `db` names a server, the store fed beside it.
struct BenchRun {
  explicit BenchRun(const std::string& db) : csv(csvPath, r.rack, r.map) {
    csv.Restart();
    csv.WriteColumnTitles("");
    r.acq.record = &csv;
    if (db.empty()) return;
    config.conninfo = db;
    config.spoolPath = tempPath(".spool");
    config.station = "bench";
    config.programVersion = "bench";
    sink = std::make_unique<StoreSink>(config);
    feed = std::make_unique<StoreRunFeed>(*sink, r.acq, r.rack, r.map);
    feed->next = &csv;
    r.acq.record = feed.get();
  }
  ~BenchRun() {
    feed.reset();
    sink.reset();
    std::filesystem::remove(csvPath);
    if (!config.spoolPath.empty()) std::filesystem::remove(config.spoolPath);
  }
  HostCostRack r;
  std::string csvPath = tempPath(".csv");
  CsvRecordSink csv;
  StoreConfig config;
  std::unique_ptr<StoreSink> sink;
  std::unique_ptr<StoreRunFeed> feed;
};

void BM_CycleCsv(benchmark::State& state) {
  BenchRun b("");
  for (auto _ : state) b.r.acq.AcquireOnce();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CycleCsv)->Unit(benchmark::kMicrosecond)->MinTime(5)->UseRealTime();

void BM_CycleCsvAndStore(benchmark::State& state) {
  const std::string db = benchDatabase();
  if (db.empty()) {
    state.SkipWithError("no server: set ZERIN_BENCH_STORE or ZERIN_TEST_PGHOST");
    return;
  }
  BenchRun b(db);
  const BesideTheCycle beside;
  b.feed->runStarted("continuous", 0, false, "");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) b.r.acq.AcquireOnce();
  const StoreStatus atEnd = b.sink->status();
  b.feed->runEnded("stopped");
  const auto t0 = std::chrono::steady_clock::now();
  const StoreStatus done = b.sink->close(600000);
  const auto t1 = std::chrono::steady_clock::now();
  const double drain = std::chrono::duration<double>(t1 - t0).count();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The sustained ingest: samples in the store per second, from the first cycle until the
  // store holds the last sample.
  state.counters["stored/s"] =
      static_cast<double>(done.stored) / std::chrono::duration<double>(t1 - start).count();
  state.counters["waiting-at-end"] = static_cast<double>(atEnd.waiting);
  state.counters["drain-s"] = drain;
  state.counters["stored"] = static_cast<double>(done.stored);
  state.counters["left"] = static_cast<double>(done.waiting);
  beside.report(state, done.stored);
}
BENCHMARK(BM_CycleCsvAndStore)->Unit(benchmark::kMicrosecond)->MinTime(5)->UseRealTime();

// The cycle as a run paces it: one cycle every 5 ms (200 samples of 384 channels a second, faster
// than 16 real meters answer), for 10 s, with the store off (0) or on (1). Reported per cycle:
// the cycle thread's own CPU time and the wall time of the cycle (mean and the slowest), so that
// what the store adds to the cycle is seen apart from what its worker and the server take on
// the other core.
void BM_PacedCycle(benchmark::State& state) {
  const bool withStore = state.range(0) != 0;
  const std::string db = withStore ? benchDatabase() : std::string();
  if (withStore && db.empty()) {
    state.SkipWithError("no server: set ZERIN_BENCH_STORE or ZERIN_TEST_PGHOST");
    return;
  }
  BenchRun b(db);
  const BesideTheCycle beside;
  if (withStore) b.feed->runStarted("continuous", 5, false, "");
  using Clock = std::chrono::steady_clock;
  const auto threadCpu = [] { return cpuMicros(CLOCK_THREAD_CPUTIME_ID); };
  constexpr auto kPeriod = std::chrono::milliseconds(5);
  constexpr int kCycles = 2000;
  double wallSum = 0, wallMax = 0, cpuSum = 0;
  for (auto _ : state) {
    auto next = Clock::now();
    for (int i = 0; i < kCycles; ++i) {
      std::this_thread::sleep_until(next);
      next += kPeriod;
      const auto t0 = Clock::now();
      const double c0 = threadCpu();
      b.r.acq.AcquireOnce();
      cpuSum += threadCpu() - c0;
      const double wall = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      wallSum += wall;
      wallMax = std::max(wallMax, wall);
    }
  }
  const double cycles = static_cast<double>(state.iterations()) * kCycles;
  state.counters["cycle-cpu-us"] = cpuSum / cycles;
  state.counters["cycle-wall-us"] = wallSum / cycles;
  state.counters["cycle-wall-max-us"] = wallMax;
  if (withStore) {
    b.feed->runEnded("stopped");
    const StoreStatus done = b.sink->close(600000);
    state.counters["stored"] = static_cast<double>(done.stored);
    state.counters["left"] = static_cast<double>(done.waiting);
    beside.report(state, done.stored);
  }
}
BENCHMARK(BM_PacedCycle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
