// What the fleet store costs the live cycle: 16 simulated meters of 24 channels, every channel
// ticked, the CSV data file on, continuous cycles; once without the store and once with every
// sample also going into a local PostgreSQL server. Also reported: whether the store kept up (the
// samples still waiting when the cycles end, and how long the worker then needs to put them in).
//
// The server: ZERIN_BENCH_STORE (a connection string to a database the benchmark may fill), or
// the test cluster of scripts/pgcluster through ZERIN_TEST_PGHOST (a database "zerin_bench" is
// made afresh there). Without either, the store benchmark is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host_cost_rack.h"
#include "measurement/acquisition.h"
#include "measurement/csv_record_sink.h"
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

void BM_CycleCsv(benchmark::State& state) {
  HostCostRack r;
  const std::string csvPath = tempPath(".csv");
  CsvRecordSink csv(csvPath, r.rack, r.map);
  csv.Restart();
  csv.WriteColumnTitles("");
  r.acq.record = &csv;
  for (auto _ : state) r.acq.AcquireOnce();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::filesystem::remove(csvPath);
}
BENCHMARK(BM_CycleCsv)->Unit(benchmark::kMicrosecond)->MinTime(5)->UseRealTime();

void BM_CycleCsvAndStore(benchmark::State& state) {
  const std::string db = benchDatabase();
  if (db.empty()) {
    state.SkipWithError("no server: set ZERIN_BENCH_STORE or ZERIN_TEST_PGHOST");
    return;
  }
  HostCostRack r;
  const std::string csvPath = tempPath(".csv");
  CsvRecordSink csv(csvPath, r.rack, r.map);
  csv.Restart();
  csv.WriteColumnTitles("");
  StoreConfig config;
  config.conninfo = db;
  config.spoolPath = tempPath(".spool");
  config.station = "bench";
  config.programVersion = "bench";
  auto sink = std::make_unique<StoreSink>(config);
  StoreRunFeed feed(*sink, r.acq, r.rack, r.map);
  feed.next = &csv;
  r.acq.record = &feed;
  feed.runStarted("continuous", 0, false, "");
  for (auto _ : state) r.acq.AcquireOnce();
  const StoreStatus atEnd = sink->status();
  feed.runEnded("stopped");
  const auto t0 = std::chrono::steady_clock::now();
  const StoreStatus done = sink->close(600000);
  const double drain = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["waiting-at-end"] = static_cast<double>(atEnd.waiting);
  state.counters["drain-s"] = drain;
  state.counters["stored"] = static_cast<double>(done.stored);
  state.counters["left"] = static_cast<double>(done.waiting);
  std::filesystem::remove(csvPath);
  std::filesystem::remove(config.spoolPath);
}
BENCHMARK(BM_CycleCsvAndStore)->Unit(benchmark::kMicrosecond)->MinTime(5)->UseRealTime();

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
