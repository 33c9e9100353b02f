// The fleet store's questions on a fleet-sized database: 10 000 runs of 2 000 samples each
// (20 M samples), 50 stations, two meters a run. The database is built once from generated rows
// (kept for the next time when it is already of that size), then each question is timed:
// `zerin-store runs` without a filter and by station, serial number and day, one run's
// per-channel figures (with the plan the server chose for it), and for comparison how runs were
// counted before their counts were kept.
//
// The server: ZERIN_BENCH_STORE (a connection string to a database the benchmark may fill), or
// the test cluster of scripts/pgcluster through ZERIN_TEST_PGHOST (database "zerin_fleet").
// ZERIN_FLEET_RUNS and ZERIN_FLEET_SAMPLES (per run) make a smaller fleet. bench/store-fleet runs
// it all with one command.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "store/pg.h"
#include "store/schema.h"
#include "store/store_export.h"

namespace zerin {
namespace {

double seconds(const std::function<void()>& f) {
  const auto t = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

std::string database() {
  if (const char* c = std::getenv("ZERIN_BENCH_STORE"); c && *c) return c;
  const char* host = std::getenv("ZERIN_TEST_PGHOST");
  if (!host || !*host) return {};
  PgConnection admin;
  const std::string base = std::string("host=") + host + " user=postgres dbname=";
  if (!admin.open(base + "postgres")) return {};
  PgResult r = admin.query("SELECT count(*) FROM pg_database WHERE datname = 'zerin_fleet'");
  if (r && std::string(PQgetvalue(r.get(), 0, 0)) == "0") admin.exec("CREATE DATABASE zerin_fleet");
  return base + "zerin_fleet";
}

bool run(PgConnection& c, const std::string& sql) {
  if (c.exec(sql)) return true;
  std::fprintf(stderr, "store-fleet: %s\n  in: %.200s\n", c.error().c_str(), sql.c_str());
  return false;
}

std::string one(PgConnection& c, const std::string& sql) {
  PgResult r = c.query(sql);
  return r && PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

// Generated rows: run i is md5(i) as a UUID, started every 53 minutes from 2025-01-01 (about a
// year), by station i % 50, its meters with serials FT<i % 400> and FT<(i + 7) % 400>; each
// sample holds four readings.
bool build(PgConnection& c, long runs, long perRun) {
  const std::string runId = "md5(i::text)::uuid";
  if (!run(c, "DROP SCHEMA public CASCADE; CREATE SCHEMA public")) return false;
  std::string error;
  if (!MigrateSchema(c, error)) {
    std::fprintf(stderr, "store-fleet: %s\n", error.c_str());
    return false;
  }
  // Loaded without the samples' key and their run check, which are made once at the end.
  if (!run(c,
           "ALTER TABLE samples DROP CONSTRAINT samples_pkey, "
           "DROP CONSTRAINT samples_run_fkey") ||
      !run(c, "INSERT INTO stations SELECT 'station-' || s FROM generate_series(0, 49) s") ||
      !run(c,
           "INSERT INTO runs (run, station, started_at, ended_at, ended_how, mode, period_ms, "
           "relative, comment, program_version, slots) "
           "SELECT " +
               runId +
               ", 'station-' || (i % 50), "
               "timestamptz '2025-01-01 00:00+00' + i * interval '53 minutes', "
               "timestamptz '2025-01-01 00:00+00' + i * interval '53 minutes' + "
               "  interval '1 second' * " +
               std::to_string(perRun) +
               ", 'test length', 'timed', "
               "1000, false, 'lot ' || i, '0.1.0.0', '{0,1,24,25}' "
               "FROM generate_series(0, " +
               std::to_string(runs - 1) + ") i") ||
      !run(c, "INSERT INTO run_meters SELECT " + runId +
                  ", m, 'Elmar', 'FT' || ((i + 7 * m) % 400), "
                  "420, '1', 1550, 0 FROM generate_series(0, " +
                  std::to_string(runs - 1) +
                  ") i, "
                  "generate_series(0, 1) m"))
    return false;
  const long step = 250;
  for (long from = 0; from < runs; from += step) {
    const long to = std::min(runs, from + step) - 1;
    if (!run(c, "INSERT INTO samples SELECT " + runId +
                    ", n, "
                    "timestamptz '2025-01-01 00:00+00' + i * interval '53 minutes' + n * interval "
                    "'1 second', "
                    "20 + (n % 7) * 0.1, ARRAY[-10 - (n % 13) * 0.01, -20.5, -30 + (i % 5), -40], "
                    "ARRAY[false, false, n % 97 = 0, false] "
                    "FROM generate_series(" +
                    std::to_string(from) + ", " + std::to_string(to) +
                    ") i, "
                    "generate_series(0, " +
                    std::to_string(perRun - 1) + ") n"))
      return false;
    std::fprintf(stderr, "\rstore-fleet: %ld of %ld runs' samples", to + 1, runs);
  }
  std::fprintf(stderr, "\nstore-fleet: key, run check, counts\n");
  return run(c, "ALTER TABLE samples ADD PRIMARY KEY (run, sample_no)") &&
         run(c,
             "ALTER TABLE samples ADD CONSTRAINT samples_run_fkey FOREIGN KEY (run) "
             "REFERENCES runs ON DELETE CASCADE") &&
         run(c, "INSERT INTO run_totals SELECT run, count(*) FROM samples GROUP BY run") &&
         run(c, "VACUUM ANALYZE");
}

// The median of `n` timings of `f`, in milliseconds.
double median(int n, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) t.push_back(seconds(f) * 1000);
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int benchMain() {
  const std::string conninfo = database();
  if (conninfo.empty()) {
    std::fprintf(stderr, "store-fleet: no server (set ZERIN_BENCH_STORE or ZERIN_TEST_PGHOST)\n");
    return 2;
  }
  const long runs = envNumber("ZERIN_FLEET_RUNS", 10000);
  const long perRun = envNumber("ZERIN_FLEET_SAMPLES", 2000);
  PgConnection c;
  PgTimeouts t;
  t.statementSeconds = 3600;
  if (!c.open(conninfo, t)) {
    std::fprintf(stderr, "store-fleet: %s\n", c.error().c_str());
    return 1;
  }
  const std::string have = one(c,
                               "SELECT (SELECT count(*) FROM runs) || ' ' || "
                               "(SELECT sum(samples) FROM run_totals)");
  const std::string want = std::to_string(runs) + " " + std::to_string(runs * perRun);
  if (have != want) {
    std::fprintf(stderr, "store-fleet: building %ld runs of %ld samples\n", runs, perRun);
    const double s = seconds([&] {
      if (!build(c, runs, perRun)) std::exit(1);
    });
    std::printf("built %s runs/samples in %.0f s\n", want.c_str(), s);
  }
  std::printf("database: %s runs, %s samples, %s\n", one(c, "SELECT count(*) FROM runs").c_str(),
              one(c, "SELECT sum(samples) FROM run_totals").c_str(),
              one(c, "SELECT pg_size_pretty(pg_database_size(current_database()))").c_str());

  std::vector<StoredRun> out;
  std::string error;
  const auto list = [&](RunFilter f) {
    return [&c, &out, &error, f] {
      if (!ListRuns(c, f, out, error)) std::fprintf(stderr, "store-fleet: %s\n", error.c_str());
    };
  };
  struct Question {
    const char* name;
    RunFilter filter;
  };
  const Question questions[] = {{"runs (all)", {}},
                                {"runs --station station-7", {"station-7", "", ""}},
                                {"runs --serial FT123", {"", "FT123", ""}},
                                {"runs --date 2025-06-01", {"", "", "2025-06-01"}}};
  for (const Question& q : questions) {
    const double ms = median(5, list(q.filter));
    std::printf("%-28s %9.1f ms  %6zu run(s)\n", q.name, ms, out.size());
  }
  const std::string some = one(c, "SELECT run FROM runs ORDER BY started_at OFFSET 5000 LIMIT 1");
  const std::string stats = "SELECT * FROM run_channel_stats WHERE run = '" + some + "'";
  const double statsMs = median(5, [&] { c.exec(stats); });
  std::printf("%-28s %9.1f ms\n", "one run's channel figures", statsMs);
  PgResult plan = c.query("EXPLAIN " + stats);
  bool keyUsed = false;
  for (int i = 0; plan && i < PQntuples(plan.get()); ++i)
    keyUsed |= std::string(PQgetvalue(plan.get(), i, 0)).find("samples_pkey") != std::string::npos;
  std::printf("  its plan reads the samples through their key (samples_pkey): %s\n",
              keyUsed ? "yes" : "NO");
  const double countMs = median(1, [&] {
    c.exec("SELECT r.run, (SELECT count(*) FROM samples s WHERE s.run = r.run) FROM runs r");
  });
  std::printf("%-28s %9.1f ms  (what runs (all) cost before the counts were kept)\n",
              "counting every run's samples", countMs);
  return 0;
}

}  // namespace
}  // namespace zerin

int main() { return zerin::benchMain(); }
