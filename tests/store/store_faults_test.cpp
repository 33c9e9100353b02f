// The store under the faults a fleet meets, on the tests' own server: a server process that stops
// answering at any moment of a run, a spool that cannot be written, records the server refuses,
// texts that are not UTF-8 or that the database's encoding cannot hold, and a database whose
// tables a station may not write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "pg_fixture.h"
#include "store/rejected_records.h"
#include "store/schema.h"
#include "store/spool.h"
#include "store/store_close.h"
#include "store/store_sink.h"

namespace zerin::test {
namespace {

class StoreFaultsTest : public PgTest {
 protected:
  StoreConfig config(const std::string& conninfo, const std::string& spool) const {
    StoreConfig c;
    c.conninfo = conninfo;
    c.spoolPath = spool;
    c.station = "station-9";
    c.programVersion = "0.1.0.0";
    c.flushMillis = 20;
    c.batchRecords = 50;
    c.retryMinMillis = 50;
    c.retryMaxMillis = 200;
    // Neither the server's nor the client's own timeout ends a wait before the close does.
    c.timeouts.statementSeconds = 60;
    return c;
  }
  std::string unreachable() const { return "host=" + path("nowhere") + " user=postgres dbname=x"; }

  // A run of `samples` samples whose comment names it, fed from sample `from` on.
  static void feed(StoreSink& sink, int from, int to) {
    for (int n = from; n < to; ++n)
      sink.sample({n, "2026-12-12 10:00:00.000+01:00", 20, {-1.0 * n, 0.5 * n}, {0, 0}});
  }
  static void start(StoreSink& sink, const std::string& comment) {
    RunStoreInput::RunStart run;
    run.at = "2026-12-12 10:00:00.000+01:00";
    run.mode = "timed";
    run.comment = comment;
    run.measuredSlots = {0, 1};
    sink.runStarted(run);
  }
  // The server process that serves the store's connection (not the test's own).
  int storeBackend() {
    PgResult r = look().query(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
    return r && PQntuples(r.get()) == 1 ? std::atoi(PQgetvalue(r.get(), 0, 0)) : 0;
  }
  std::string runOf(const std::string& comment) {
    return scalar("SELECT run FROM runs WHERE comment = '" + comment + "'");
  }
};

// Stops a server process for as long as it lives (SIGSTOP: the process neither answers nor
// closes its connection, as a hung server or a host that froze).
class Frozen {
 public:
  explicit Frozen(int pid) : pid_(pid) {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  ~Frozen() { thaw(); }
  void thaw() {
    if (pid_ > 0) kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  int pid_;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The server process stops answering at three moments of a run: closing takes no longer than
// its bound, what was not sent is in the spool, and once the server goes on every sample is in
// the store exactly once.
TEST_F(StoreFaultsTest, AServerThatStopsAnsweringNeverHoldsTheCloseAndLosesNothing) {
  enum class Moment { BeforeTheRunStart, MidSamples, DuringTheEnd };
  const struct {
    Moment moment;
    const char* name;
  } cases[] = {{Moment::BeforeTheRunStart, "before-start"},
               {Moment::MidSamples, "mid-samples"},
               {Moment::DuringTheEnd, "during-end"}};
  constexpr int kSamples = 120;
  constexpr int kBoundMillis = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string spool = path(std::string(c.name) + "-store.spool");
    StoreStatus closed;
    double closeSeconds = 0;
    {
      StoreSink sink(config(conninfo(), spool));
      ASSERT_TRUE(waitFor([&] { return sink.status().state == StoreStatus::State::Connected; }))
          << StoreStatusText(sink.status());
      // The store's server process once it is the only one besides the test's (the one of
      // the case before may still be ending).
      const auto backendIf = [&](bool now) {
        int pid = 0;
        if (now) {
          EXPECT_TRUE(waitFor([&] { return (pid = storeBackend()) > 0; }));
        }
        return pid;
      };
      Frozen frozen(backendIf(c.moment == Moment::BeforeTheRunStart));
      start(sink, c.name);
      feed(sink, 0, kSamples / 2);
      if (c.moment != Moment::BeforeTheRunStart) {
        ASSERT_TRUE(waitFor([&] { return sink.status().stored == kSamples / 2; }))
            << StoreStatusText(sink.status());
      }
      Frozen midway(backendIf(c.moment == Moment::MidSamples));
      feed(sink, kSamples / 2, kSamples);
      if (c.moment == Moment::DuringTheEnd) {
        ASSERT_TRUE(waitFor([&] { return sink.status().stored == kSamples; }));
      }
      Frozen atTheEnd(backendIf(c.moment == Moment::DuringTheEnd));
      sink.runEnded("2026-12-12 10:01:00.000+01:00", "stopped");
      const auto t = std::chrono::steady_clock::now();
      closed = sink.close(kBoundMillis);
      closeSeconds = secondsSince(t);
      // The server goes on; the transaction it was in never ends committed.
    }
    EXPECT_LT(closeSeconds, kBoundMillis / 1000.0 + 2) << StoreStatusText(closed);
    EXPECT_EQ(closed.unsaved, 0);
    EXPECT_EQ(closed.stored + closed.spooled, kSamples) << StoreStatusText(closed);
    EXPECT_EQ(Spool(spool).waitingSamples(), closed.spooled);
    {
      StoreSink next(config(conninfo(), spool));
      ASSERT_TRUE(waitFor([&] { return next.status().waiting == 0; }))
          << StoreStatusText(next.status());
    }
    const std::string run = runOf(c.name);
    EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT sample_no) || ' ' || "
                     "sum(readings[1]) FROM samples WHERE run = '" +
                     run + "'"),
              std::to_string(kSamples) + " " + std::to_string(kSamples) + " " +
                  std::to_string(-kSamples * (kSamples - 1) / 2));
    EXPECT_EQ(scalar("SELECT samples FROM run_totals WHERE run = '" + run + "'"),
              std::to_string(kSamples));
    EXPECT_EQ(scalar("SELECT ended_how FROM runs WHERE run = '" + run + "'"), "stopped");
  }
}

// A spool that cannot be written is never said to hold anything: the samples are counted as
// held in memory only, and the end says they are neither stored nor spooled.
TEST_F(StoreFaultsTest, ASpoolThatCannotBeWrittenIsToldAndNeverCounted) {
  {
    std::ofstream file(path("a-file"));
    file << "not a folder\n";
  }
  ASSERT_EQ(symlink("/dev/full", path("full.spool").c_str()), 0);
  const struct {
    const char* name;
    std::string spool;
    bool writable;
  } cases[] = {{"below a file", path("a-file/store.spool"), false},
               {"a full disk", path("full.spool"), false},
               {"a folder that takes it", path("store.spool"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreSink sink(config(unreachable(), c.spool));
    start(sink, c.name);
    feed(sink, 0, 30);
    sink.runEnded("2026-12-12 10:01:00.000+01:00", "stopped");
    ASSERT_TRUE(waitFor([&] {
      return sink.status().waiting == 30 && sink.status().state != StoreStatus::State::Starting;
    }));
    ASSERT_TRUE(waitFor([&] { return sink.status().spoolError.empty() == c.writable; }))
        << StoreStatusText(sink.status());
    const std::string during = StoreStatusText(sink.status());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const bool whole = ReportStoreClose(sink, 300, out, err);
    const auto text = [](std::FILE* f) {
      std::rewind(f);
      std::string s;
      char b[512];
      while (size_t n = std::fread(b, 1, sizeof b, f)) s.append(b, n);
      std::fclose(f);
      return s;
    };
    const std::string said = text(out), complained = text(err);
    EXPECT_EQ(whole, c.writable) << said << complained;
    if (c.writable) {
      EXPECT_NE(said.find("30 sample(s) wait in " + c.spool), std::string::npos) << said;
      EXPECT_EQ(Spool(c.spool).waitingSamples(), 30);
      continue;
    }
    EXPECT_NE(during.find("30 samples held in memory only"), std::string::npos) << during;
    EXPECT_EQ(during.find("spooling"), std::string::npos) << during;
    EXPECT_EQ(said.find("wait in"), std::string::npos) << said;
    EXPECT_NE(complained.find("30 sample(s) are neither in the store nor in the spool: cannot"),
              std::string::npos)
        << complained;
  }
}

// A run whose start the server refuses sets its records aside in a few attempts, not one per
// sample; the runs after it go on; once the cause is mended the set-aside records are sent again.
TEST_F(StoreFaultsTest, ARefusedRunStartIsSetAsideWholeAndReplayedOnceMended) {
  {
    StoreSink sink(config(conninfo(), path("store.spool")));
    ASSERT_TRUE(waitFor([&] { return sink.status().state == StoreStatus::State::Connected; }));
  }
  ASSERT_TRUE(look().exec("ALTER TABLE runs ADD CONSTRAINT lot_rule CHECK (comment <> 'refused')"))
      << look().error();
  const auto rollbacks = [&] {
    look().exec("SELECT pg_stat_clear_snapshot()");
    return std::atoll(scalar("SELECT xact_rollback FROM pg_stat_database "
                             "WHERE datname = current_database()")
                          .c_str());
  };
  const long long before = rollbacks();
  constexpr int kSamples = 400;
  StoreStatus s;
  {
    StoreSink sink(config(conninfo(), path("store.spool")));
    start(sink, "refused");
    feed(sink, 0, kSamples);
    sink.event("2026-12-12 10:00:30.000+01:00", "meter", "meter 0 did not answer");
    sink.runEnded("2026-12-12 10:01:00.000+01:00", "stopped");
    start(sink, "taken");
    feed(sink, 0, 20);
    sink.runEnded("2026-12-12 10:02:00.000+01:00", "stopped");
    s = sink.close(20000);
  }
  EXPECT_EQ(s.waiting, 0) << StoreStatusText(s);
  EXPECT_EQ(s.rejected, kSamples + 3) << StoreStatusText(s);
  EXPECT_EQ(s.stored, 20);
  EXPECT_NE(s.rejectedMessage.find("lot_rule"), std::string::npos) << s.rejectedMessage;
  EXPECT_EQ(scalar("SELECT count(*) FROM samples"), "20");
  ASSERT_TRUE(waitFor([&] { return rollbacks() > before; }, 5));
  EXPECT_LT(rollbacks() - before, 30);

  const std::string file = path("store.spool.rejected");
  RejectedFile aside;
  std::string error;
  ASSERT_TRUE(ReadRejected(file, aside, error)) << error;
  EXPECT_EQ(aside.records.size(), static_cast<size_t>(kSamples + 3));
  EXPECT_EQ(aside.unreadable, 0);
  ASSERT_FALSE(aside.notes.empty());
  EXPECT_NE(aside.notes[0].find("lot_rule"), std::string::npos) << aside.notes[0];

  // Still refused: the file keeps every record.
  PgConnection conn;
  ASSERT_TRUE(conn.open(conninfo())) << conn.error();
  ReplayResult result;
  ASSERT_TRUE(ReplayRejected(conn, file, result, error)) << error;
  EXPECT_EQ(result.refused, kSamples + 3);
  ASSERT_TRUE(ReadRejected(file, aside, error)) << error;
  EXPECT_EQ(aside.records.size(), static_cast<size_t>(kSamples + 3));

  ASSERT_TRUE(look().exec("ALTER TABLE runs DROP CONSTRAINT lot_rule")) << look().error();
  result = {};
  ASSERT_TRUE(ReplayRejected(conn, file, result, error)) << error;
  EXPECT_EQ(result.stored, kSamples + 3);
  EXPECT_EQ(result.samples, kSamples);
  EXPECT_EQ(result.refused, 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
  const std::string run = runOf("refused");
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT sample_no) FROM samples "
                   "WHERE run = '" +
                   run + "'"),
            std::to_string(kSamples) + " " + std::to_string(kSamples));
  EXPECT_EQ(scalar("SELECT samples FROM run_totals WHERE run = '" + run + "'"),
            std::to_string(kSamples));
  EXPECT_EQ(scalar("SELECT ended_how || ' ' || (SELECT count(*) FROM events) FROM runs "
                   "WHERE run = '" +
                   run + "'"),
            "stopped 1");
}

// Any text is stored: bad UTF-8 with its bytes replaced (and the run's events say so), and in a
// database of another encoding what it cannot hold as "?", whatever encoding the environment
// asks for.
TEST_F(StoreFaultsTest, AnyTextIsStoredInAUtf8AndALatin1Database) {
  const std::string latin1 = db_ + "_latin1";
  {
    PgConnection admin;
    ASSERT_TRUE(admin.open(conninfo("postgres"))) << admin.error();
    ASSERT_TRUE(admin.exec("CREATE DATABASE " + latin1 +
                           " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"))
        << admin.error();
  }
  setenv("PGCLIENTENCODING", "SQL_ASCII", 1);
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string good =
      "\xC2\xB5W \xE2\x80\x94 Pr\xC3\xBC"
      "fung \xE2\x9C\x93";
  const std::string bad = "lot caf\xE9 \xFF";
  const struct {
    std::string db, comment, expected, eventText;
    bool noted;
  } cases[] = {
      {db_, good, good, good, false},
      {db_, bad, "lot caf" + fffd + " " + fffd, "caf" + fffd, true},
      {latin1, good,
       "\xC2\xB5W ? Pr\xC3\xBC"
       "fung ?",
       "\xC2\xB5W ? Pr\xC3\xBC"
       "fung ?",
       false},
      {latin1, bad, "lot caf? ?", "caf?", true},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db + " " + std::to_string(k));
    const std::string spool = path("text" + std::to_string(k++) + ".spool");
    StoreStatus s;
    std::string run;
    {
      StoreSink sink(config(conninfo(c.db), spool));
      RunStoreInput::RunStart r;
      r.at = "2026-12-12 10:00:00.000+01:00";
      r.mode = "timed";
      r.comment = c.comment;
      r.measuredSlots = {0};
      r.meters = {{0, c.comment, "FT1", 420, "1", 1550, 0}};
      EXPECT_EQ(sink.runStarted(r) > 0, c.noted);
      run = sink.currentRun();
      for (int n = 0; n < 10; ++n)
        sink.sample({n, "2026-12-12 10:00:01.000+01:00", 0, {-1.0}, {0}});
      sink.event("2026-12-12 10:00:02.000+01:00", "note",
                 c.comment.find("caf") != std::string::npos ? "caf\xE9" : c.comment);
      sink.runEnded("2026-12-12 10:00:03.000+01:00", "stopped");
      s = sink.close(10000);
    }
    EXPECT_EQ(s.rejected, 0) << StoreStatusText(s);
    EXPECT_EQ(s.stored, 10) << StoreStatusText(s);
    EXPECT_EQ(s.textReplaced > 0, c.noted);
    PgConnection conn;
    ASSERT_TRUE(conn.open(conninfo(c.db))) << conn.error();
    const auto one = [&](const std::string& sql) {
      PgResult r = conn.query(sql, {run.c_str()});
      return r && PQntuples(r.get()) == 1 ? std::string(PQgetvalue(r.get(), 0, 0))
                                          : "<" + conn.error() + ">";
    };
    EXPECT_EQ(one("SELECT comment FROM runs WHERE run = $1"), c.expected);
    EXPECT_EQ(one("SELECT description FROM run_meters WHERE run = $1"), c.expected);
    EXPECT_EQ(one("SELECT text FROM events WHERE run = $1 AND kind = 'note'")
                  .substr(0, c.eventText.size()),
              c.eventText);
    EXPECT_EQ(one("SELECT count(*) FROM events WHERE run = $1 AND kind = 'text'"),
              c.noted ? "1" : "0");
    EXPECT_EQ(one("SELECT count(*) FROM samples WHERE run = $1"), "10");
  }
  unsetenv("PGCLIENTENCODING");
  PgConnection admin;
  if (admin.open(conninfo("postgres")))
    admin.exec("DROP DATABASE IF EXISTS " + latin1 + " WITH (FORCE)");
}

// Tables of a newer program: when that program only added to them, this one goes on writing;
// when it says older programs may not write them, this one says so and the end fails.
TEST_F(StoreFaultsTest, ANewerSchemaIsWrittenWhenItOnlyAddsAndRefusedClearlyOtherwise) {
  PgConnection conn;
  ASSERT_TRUE(conn.open(conninfo())) << conn.error();
  std::string error;
  ASSERT_TRUE(MigrateSchema(conn, error)) << error;
  const std::string newer = std::to_string(StoreSchemaVersion() + 1);
  ASSERT_TRUE(
      conn.exec("ALTER TABLE samples ADD COLUMN quality integer NOT NULL DEFAULT 0; "
                "ALTER TABLE runs ADD COLUMN operator text; "
                "UPDATE zerin_schema SET version = " +
                newer))
      << conn.error();
  const struct {
    const char* writableFrom;
    bool writes;
  } cases[] = {{"4", true}, {"99", false}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writableFrom);
    ASSERT_TRUE(
        conn.exec(std::string("UPDATE zerin_schema SET writable_from = ") + c.writableFrom));
    const std::string spool = path("schema" + std::to_string(k++) + ".spool");
    StoreSink sink(config(conninfo(), spool));
    start(sink, std::string("schema ") + c.writableFrom);
    feed(sink, 0, 25);
    sink.runEnded("2026-12-12 10:01:00.000+01:00", "stopped");
    if (c.writes) {
      ASSERT_TRUE(waitFor([&] { return sink.status().stored == 25; }))
          << StoreStatusText(sink.status());
    } else {
      ASSERT_TRUE(waitFor([&] { return sink.status().incompatible; }))
          << StoreStatusText(sink.status());
    }
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(ReportStoreClose(sink, 500, out, err), c.writes);
    std::rewind(err);
    char said[1024] = {};
    const size_t n = std::fread(said, 1, sizeof said - 1, err);
    std::fclose(out);
    std::fclose(err);
    const std::string complaint(said, n);
    if (c.writes) {
      EXPECT_EQ(complaint, "");
      continue;
    }
    EXPECT_NE(complaint.find("may not write the store: the store's tables are of version " + newer +
                             ", which only programs of store version 99 or later may "
                             "write; this program writes version " +
                             std::to_string(StoreSchemaVersion()) + ": update it"),
              std::string::npos)
        << complaint;
    EXPECT_EQ(Spool(spool).waitingSamples(), 25);
  }
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || sum(quality) FROM samples"), "25 0");
  EXPECT_EQ(scalar("SELECT version FROM zerin_schema"), newer);
}

}  // namespace
}  // namespace zerin::test
