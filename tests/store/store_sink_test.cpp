// The sink against a real server: schema, the per-channel view, a server that goes away and comes
// back, a refused login, and a station that restarts with a spool pending.
#include "store/store_sink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <map>

#include "pg_fixture.h"
#include "store/schema.h"
#include "store/spool.h"

namespace zerin::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class StoreSinkTest : public PgTest {
 protected:
  StoreConfig config(const std::string& conninfo) const {
    StoreConfig c;
    c.conninfo = conninfo;
    c.spoolPath = path("store.spool");
    c.station = "station-7";
    c.programVersion = "0.1.0.0";
    c.flushMillis = 20;
    c.batchRecords = 50;
    c.retryMinMillis = 50;
    c.retryMaxMillis = 200;
    return c;
  }
  // A server nobody listens for.
  std::string unreachable() const { return "host=" + path("nowhere") + " user=postgres dbname=x"; }
};

TEST_F(StoreSinkTest, SchemaIsCreatedFromEmptyAndMigratedFromAnOlderVersion) {
  PgConnection conn;
  ASSERT_TRUE(conn.open(conninfo())) << conn.error();
  EXPECT_EQ(DatabaseSchemaVersion(conn), 0);
  std::string error;
  // An older station left version 1, with a run in it.
  ASSERT_TRUE(MigrateSchema(conn, error, 1)) << error;
  EXPECT_EQ(DatabaseSchemaVersion(conn), 1);
  EXPECT_EQ(scalar("SELECT to_regclass('run_channel_stats') IS NULL"), "t");
  ASSERT_TRUE(conn.exec(
      "INSERT INTO stations VALUES ('old'); "
      "INSERT INTO runs (run, station, started_at, mode, period_ms, relative, program_version, "
      "slots) VALUES ('00000000-0000-4000-8000-000000000001', 'old', '2026-01-01 10:00', "
      "'timed', 500, false, '0.0.9', '{0,1}'); "
      "INSERT INTO samples VALUES ('00000000-0000-4000-8000-000000000001', 0, "
      "'2026-01-01 10:00', 20, '{-1.5,-2.5}', '{f,f}')"))
      << conn.error();
  // This program brings it up to date and keeps what was there; running again changes nothing.
  ASSERT_TRUE(MigrateSchema(conn, error)) << error;
  ASSERT_TRUE(MigrateSchema(conn, error)) << error;
  EXPECT_EQ(DatabaseSchemaVersion(conn), StoreSchemaVersion());
  EXPECT_EQ(scalar("SELECT count(*) FROM zerin_schema"), "1");
  EXPECT_EQ(scalar("SELECT string_agg(slot || ':' || count || ':' || avg, ' ' ORDER BY slot) "
                   "FROM run_channel_stats"),
            "0:1:-1.5 1:1:-2.5");
  EXPECT_EQ(scalar("SELECT count(*) FROM bulk_runs"), "0");
  // A sample of a full rack (384 readings that hardly compress) stays whole in its row.
  ASSERT_TRUE(
      conn.exec("INSERT INTO samples SELECT '00000000-0000-4000-8000-000000000001', 1, "
                "'2026-01-01 10:00', 20, array_agg(-60 * random()), array_agg(false) "
                "FROM generate_series(1, 384)"))
      << conn.error();
  EXPECT_EQ(scalar("SELECT pg_column_compression(readings) IS NULL AND "
                   "pg_relation_size(reltoastrelid) = 0 FROM samples, pg_class "
                   "WHERE sample_no = 1 AND relname = 'samples'"),
            "t");
  // A database a newer program has moved on is left as it is: written when that program only
  // added to it, not written when it says older programs may not.
  ASSERT_TRUE(conn.exec("UPDATE zerin_schema SET version = 99"));
  ASSERT_TRUE(MigrateSchema(conn, error)) << error;
  EXPECT_EQ(DatabaseSchemaVersion(conn), 99);
  ASSERT_TRUE(conn.exec("UPDATE zerin_schema SET writable_from = 99"));
  bool incompatible = false;
  EXPECT_FALSE(MigrateSchema(conn, error, -1, &incompatible));
  EXPECT_TRUE(incompatible);
  EXPECT_NE(error.find("update it"), std::string::npos) << error;
}

// Samples over three minutes; the view leaves stand-ins and invalid readings out and gives the
// drift from the first to the last minute.
TEST_F(StoreSinkTest, ViewGivesCountsExtremesAndDriftOfMeasuredValuesOnly) {
  StoreSink sink(config(conninfo()));
  RunStoreInput::RunStart run;
  run.at = "2026-12-12 10:00:00.000";
  run.mode = "timed";
  run.periodMs = 10000;
  run.measuredSlots = {3, 30};
  run.meters = {{0, "Elmar", "FT1", 420, "1", 1550, -1}, {1, "Fenwa", "FT2", 445, "2", 1550, 0}};
  sink.runStarted(run);
  // Slot 3 climbs 0.01 dB every 10 s; slot 30 holds -7 but has a stand-in of -100 and a NaN.
  for (int n = 0; n <= 18; ++n) {
    RunStoreInput::Sample s;
    s.number = n;
    char at[40];
    std::snprintf(at, sizeof at, "2026-12-12 10:%02d:%02d.000", n * 10 / 60, n * 10 % 60);
    s.at = at;
    s.values = {-10 + 0.01 * n, n == 4 ? -100.0 : n == 5 ? kNaN : -7.0};
    s.standIn = {0, static_cast<uint8_t>(n == 4)};
    sink.sample(s);
  }
  sink.runEnded("2026-12-12 10:03:00.000", "test length");
  const StoreStatus done = sink.close(10000);
  ASSERT_EQ(done.waiting, 0) << StoreStatusText(done);
  EXPECT_EQ(done.stored, 19);
  EXPECT_EQ(scalar("SELECT ended_how FROM runs"), "test length");
  EXPECT_EQ(scalar("SELECT string_agg(serial, ',' ORDER BY slot) FROM run_meters"), "FT1,FT2");
  EXPECT_EQ(scalar("SELECT count || ' ' || min || ' ' || max FROM run_channel_stats "
                   "WHERE slot = 30"),
            "17 -7 -7");
  EXPECT_EQ(scalar("SELECT round(drift::numeric, 6) FROM run_channel_stats WHERE slot = 30"),
            "0.000000");
  // First minute: n = 0..6 (average -9.97); last minute: n = 12..18 (average -9.85).
  EXPECT_EQ(scalar("SELECT count || ' ' || round(drift::numeric, 6) || ' ' || "
                   "round(avg::numeric, 6) FROM run_channel_stats WHERE slot = 3"),
            "19 0.120000 -9.910000");
  // One run's figures read that run's samples through their key, never every sample (the
  // planner is kept off a whole scan, which so small a table would otherwise be given).
  ASSERT_TRUE(look().exec("SET enable_seqscan = off"));
  PgResult plan = look().query("EXPLAIN SELECT * FROM run_channel_stats WHERE run = '" +
                               scalar("SELECT run FROM runs") + "'");
  ASSERT_TRUE(plan) << look().error();
  std::string text;
  for (int i = 0; i < PQntuples(plan.get()); ++i)
    text += PQgetvalue(plan.get(), i, 0) + std::string("\n");
  EXPECT_NE(text.find("samples_pkey"), std::string::npos) << text;
  EXPECT_EQ(text.find("Seq Scan on samples"), std::string::npos) << text;
  look().exec("RESET enable_seqscan");
}

// The server goes away in the middle of a run and comes back: every sample arrives, once, with
// the values it was taken with.
TEST_F(StoreSinkTest, ServerStoppedAndRestartedMidRunLosesAndDoublesNothing) {
  StoreSink sink(config(conninfo()));
  RunStoreInput::RunStart run;
  run.at = "2026-12-12 10:00:00.000";
  run.mode = "continuous";
  run.measuredSlots = {0, 1, 2};
  sink.runStarted(run);
  auto value = [](int n, int k) { return -20.0 + n / 7.0 - k * std::sqrt(2.0); };
  int n = 0;
  auto feed = [&](int count) {
    for (int end = n + count; n < end; ++n) {
      RunStoreInput::Sample s;
      s.number = n;
      s.at = "2026-12-12 10:00:00.000";
      s.temperature = n * 0.5;
      s.values = {value(n, 0), value(n, 1), value(n, 2)};
      s.standIn = {0, static_cast<uint8_t>(n % 11 == 0), 0};
      sink.sample(s);
    }
  };
  feed(100);
  ASSERT_TRUE(waitFor([&] { return sink.status().stored == 100; }))
      << StoreStatusText(sink.status());

  ASSERT_EQ(serverControl("stop"), 0);
  feed(150);
  ASSERT_TRUE(waitFor([&] {
    const StoreStatus s = sink.status();
    return s.state == StoreStatus::State::Spooling && s.waiting == 150;
  })) << StoreStatusText(sink.status());
  EXPECT_NE(StoreStatusText(sink.status()).find("Store: spooling, 150 samples waiting"),
            std::string::npos)
      << StoreStatusText(sink.status());

  ASSERT_EQ(serverControl("start"), 0);
  feed(50);  // samples keep coming while the spool is forwarded
  sink.runEnded("2026-12-12 10:01:00.000", "stopped");
  ASSERT_TRUE(waitFor([&] {
    const StoreStatus s = sink.status();
    return s.state == StoreStatus::State::Connected && s.waiting == 0;
  })) << StoreStatusText(sink.status());
  EXPECT_EQ(StoreStatusText(sink.status()), "Store: connected");
  sink.close(5000);

  EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT sample_no) || ' ' || "
                   "min(sample_no) || ' ' || max(sample_no) FROM samples"),
            "300 300 0 299");
  EXPECT_EQ(scalar("SELECT ended_how FROM runs"), "stopped");
  PgResult r = look().query(
      "SELECT sample_no, temperature, readings[1], readings[2], readings[3], stand_in::text "
      "FROM samples ORDER BY sample_no");
  ASSERT_TRUE(r);
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    const int no = std::atoi(PQgetvalue(r.get(), i, 0));
    EXPECT_EQ(std::strtod(PQgetvalue(r.get(), i, 1), nullptr), no * 0.5);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(std::strtod(PQgetvalue(r.get(), i, 2 + k), nullptr), value(no, k)) << no;
    EXPECT_EQ(std::string(PQgetvalue(r.get(), i, 5)), no % 11 == 0 ? "{f,t,f}" : "{f,f,f}");
  }
}

TEST_F(StoreSinkTest, RefusedLoginIsReportedWithTheServersWordsAndSamplesAreSpooled) {
  StoreSink sink(config("host=" + std::string(testHost()) + " user=nobody_here dbname=" + db_));
  RunStoreInput::RunStart run;
  run.measuredSlots = {0};
  sink.runStarted(run);
  for (int n = 0; n < 12; ++n) sink.sample({n, "2026-12-12 10:00:00.000", 0, {-1.0 * n}, {0}});
  ASSERT_TRUE(waitFor([&] {
    const StoreStatus s = sink.status();
    return s.state == StoreStatus::State::Failed && s.waiting == 12;
  })) << StoreStatusText(sink.status());
  const std::string text = StoreStatusText(sink.status());
  EXPECT_EQ(text.rfind("Store: failed: ", 0), 0u) << text;
  EXPECT_NE(text.find("role \"nobody_here\" does not exist"), std::string::npos) << text;
  EXPECT_NE(text.find("spooling, 12 samples waiting"), std::string::npos) << text;
  sink.close(200);
  EXPECT_EQ(Spool(path("store.spool")).waitingSamples(), 12);
}

// The station goes down with samples in its spool; the next program run forwards them. A spool
// forwarded again from the start (its position lost) still leaves every sample once.
TEST_F(StoreSinkTest, StationRestartForwardsThePendingSpoolExactlyOnce) {
  {
    StoreSink offline(config(unreachable()));
    RunStoreInput::RunStart run;
    run.at = "2026-12-12 09:59:58.000";
    run.mode = "timed";
    run.measuredSlots = {0, 24};
    run.meters = {{0, "Elmar", "FT9", 420, "1", 1310, 3}};
    offline.runStarted(run);
    offline.referenceCaptured("2026-12-12 09:59:59.000", {-3.0, -4.0});
    for (int n = 0; n < 40; ++n)
      offline.sample({n, "2026-12-12 10:00:00.000", 21, {-1.0 * n, -2.0 * n}, {0, 0}});
    offline.event("2026-12-12 10:00:05.000", "meter", "meter 0 did not answer");
    offline.runEnded("2026-12-12 10:00:10.000", "stopped");
    const StoreStatus s = offline.close(200);
    EXPECT_EQ(s.state, StoreStatus::State::Spooling);
    EXPECT_EQ(s.waiting, 40);
    EXPECT_NE(StoreStatusText(s).find("Store: spooling, 40 samples waiting ("), std::string::npos)
        << StoreStatusText(s);
  }
  ASSERT_TRUE(QFile::copy(QString::fromStdString(path("store.spool")),
                          QString::fromStdString(path("spool.copy"))));
  {
    StoreSink online(config(conninfo()));
    EXPECT_EQ(online.status().waiting, 40);
    ASSERT_TRUE(waitFor([&] { return online.status().waiting == 0; }))
        << StoreStatusText(online.status());
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("store.spool"))));
  // As if the program had died after the server took the records but before it noted so.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(path("spool.copy")),
                          QString::fromStdString(path("store.spool"))));
  {
    StoreSink again(config(conninfo()));
    ASSERT_TRUE(waitFor([&] { return again.status().waiting == 0; }))
        << StoreStatusText(again.status());
  }
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || sum(readings[2]) FROM samples"), "40 -1560");
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || max(ended_how) || ' ' || max(station) FROM runs"),
            "1 stopped station-7");
  EXPECT_EQ(scalar("SELECT readings::text FROM run_references"), "{-3,-4}");
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || max(text) FROM events"), "1 meter 0 did not answer");
}

// The window and a headless run started from one folder, both spooling: each writes its own
// spool file, and the next program run forwards both, every sample once.
TEST_F(StoreSinkTest, TwoProgramRunsOfOneFolderSpoolApartAndTheNextForwardsBoth) {
  {
    StoreSink window(config(unreachable()));
    StoreSink headless(config(unreachable()));
    EXPECT_EQ(window.spoolPath(), path("store.spool"));
    EXPECT_EQ(headless.spoolPath(), path("store-2.spool"));
    int base = 0;
    for (StoreSink* sink : {&window, &headless}) {
      RunStoreInput::RunStart run;
      run.at = "2026-12-12 09:59:58.000";
      run.mode = "continuous";
      run.measuredSlots = {0};
      run.meters = {{0, "Elmar", "FT9", 420, "1", 1310, 3}};
      sink->runStarted(run);
      for (int n = 0; n < 30; ++n)
        sink->sample({n, "2026-12-12 10:00:00.000", 21, {-1.0 * (base + n)}, {0}});
      sink->runEnded("2026-12-12 10:00:10.000", "stopped");
      base += 100;
    }
    EXPECT_EQ(window.close(200).waiting, 30);
    EXPECT_EQ(headless.close(200).waiting, 30);
  }
  {
    StoreSink next(config(conninfo()));
    EXPECT_EQ(next.spoolPath(), path("store.spool"));
    EXPECT_EQ(next.status().waiting, 60);
    ASSERT_TRUE(waitFor([&] { return next.status().waiting == 0; }))
        << StoreStatusText(next.status());
  }
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || sum(readings[1]) FROM samples"), "60 -3870");
  EXPECT_EQ(scalar("SELECT count(*) FROM runs"), "2");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("store-2.spool"))));
}

// A record the server will never take (here a time it cannot read) is set aside with the server's
// word; it holds back nothing behind it.
TEST_F(StoreSinkTest, ARecordTheServerRefusesIsSetAsideAndTheRestGoesOn) {
  StoreSink sink(config(conninfo()));
  RunStoreInput::RunStart run;
  run.at = "2026-12-12 10:00:00.000";
  run.measuredSlots = {0};
  sink.runStarted(run);
  for (int n = 0; n < 30; ++n)
    sink.sample({n, n == 17 ? "17 o'clock" : "2026-12-12 10:00:01.000", 0, {1.0 * n}, {0}});
  sink.runEnded("2026-12-12 10:00:02.000", "stopped");
  const StoreStatus s = sink.close(10000);
  EXPECT_EQ(s.waiting, 0);
  EXPECT_EQ(s.rejected, 1);
  EXPECT_EQ(s.stored, 29);
  EXPECT_NE(StoreStatusText(s).find("1 record(s) refused by the server and set aside (ERROR:  "
                                    "invalid input syntax for type timestamp"),
            std::string::npos)
      << StoreStatusText(s);
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || sum(sample_no) FROM samples"), "29 418");
  EXPECT_EQ(scalar("SELECT ended_how FROM runs"), "stopped");
  EXPECT_EQ(Spool(path("store.spool.rejected")).waitingSamples(), 1);
}

}  // namespace
}  // namespace zerin::test
