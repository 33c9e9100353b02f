// A headless run logged to a CSV data file and to the store at once; the store holds what the
// data file holds, and zerin-store lists the run and writes it back into both layouts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_options.h"
#include "app/headless/headless_run.h"
#include "app/store_command.h"
#include "pg_fixture.h"
#include "storage/csv_reader.h"
#include "storage/run_journal.h"
#include "storage/workbook_reader.h"
#include "store/aside_writer.h"
#include "store/store_export.h"
#include "store/store_sink.h"
#include "store/store_time.h"

namespace zerin::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The local time of an instant with its offset from UTC, as a station writes it.
std::string zoned(int64_t ms) {
  int offset = 0;
  const LocalDateTime t = LocalTimeOf(ms, &offset);
  return StoreTimeText(t, offset);
}

// The data file and the store's export, read by the plain reader.
Rows readCsv(const std::string& path) {
  const testing::CsvTable table = testing::readCsvFile(path);
  EXPECT_TRUE(table.wellFormed) << path;
  return table.rows;
}

std::string capture(const std::function<int(std::FILE*)>& f, int& status) {
  std::FILE* out = std::tmpfile();
  status = f(out);
  std::rewind(out);
  std::string text;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  std::fclose(out);
  return text;
}

class StoreRunTest : public PgTest {};

// The program's folders for a run whose home is `home` (and nothing else set).
ProgramPaths pathsIn(const std::string& home) {
  return programPaths(home, [home](const char* name) {
    return std::string(name) == "HOME" ? home : std::string();
  });
}

TEST_F(StoreRunTest, DataFileAndStoreHoldTheSameSamples) {
  const std::string csv = path("run.csv");
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions(
      {"--simulate", "2", "--period", "20ms", "--length", "1s", "--channels", "1-3,26", "--csv",
       csv, "--store", conninfo(), "--station", "bench-1", "--comment", "lot 7"},
      o, error))
      << error;
  const std::string home = path("");
  o.paths = programPaths(home, [home](const char* name) {
    return std::string(name) == "HOME" ? home : std::string();
  });
  int status = 0;
  const std::string output =
      capture([&](std::FILE* out) { return RunHeadless(o, out, out); }, status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Store: connected"), std::string::npos) << output;
  EXPECT_EQ(output.find("wait in"), std::string::npos) << output;

  const Rows file = readCsv(csv);
  ASSERT_GE(file.size(), 5u);
  const size_t samples = file.size() - 3;

  PgConnection& conn = look();
  std::vector<StoredRun> runs;
  ASSERT_TRUE(ListRuns(conn, {"bench-1", "", ""}, runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].samples, static_cast<int64_t>(samples));
  EXPECT_EQ(runs[0].endedHow, "test length");
  EXPECT_EQ(runs[0].mode, "timed");
  EXPECT_EQ(scalar("SELECT slots::text FROM runs"), "{0,1,2,25}");
  EXPECT_EQ(scalar("SELECT comment FROM runs"), "lot 7");
  EXPECT_EQ(scalar("SELECT count(*) FROM run_meters"), "2");
  EXPECT_EQ(scalar("SELECT bool_or(t) FROM samples, unnest(stand_in) t"), "f");

  // The run's meters find it by serial number and by day; other filters do not.
  const std::string serial = scalar("SELECT serial FROM run_meters WHERE slot = 1");
  const std::string day = runs[0].startedAt.substr(0, 10);
  const RunFilter filters[] = {{"", serial, ""}, {"", "", day}, {"bench-1", serial, day}};
  for (const RunFilter& f : filters) {
    ASSERT_TRUE(ListRuns(conn, f, runs, error)) << error;
    EXPECT_EQ(runs.size(), 1u) << f.serial << " " << f.date;
  }
  const RunFilter none[] = {{"bench-2", "", ""}, {"", "NOSUCH", ""}, {"", "", "2001-01-01"}};
  for (const RunFilter& f : none) {
    ASSERT_TRUE(ListRuns(conn, f, runs, error)) << error;
    EXPECT_TRUE(runs.empty()) << f.station << f.serial << f.date;
  }

  // Written back from the store, every sample record is the data file's, field for field.
  const std::string back = path("back.csv");
  const std::string list = capture(
      [&](std::FILE* out) {
        return StoreCommand({"--db", conninfo(), "runs", "--station", "bench-1"}, out, out);
      },
      status);
  ASSERT_EQ(status, 0) << list;
  const std::string id = scalar("SELECT run FROM runs");
  EXPECT_NE(list.find(id), std::string::npos) << list;
  const std::string exported = capture(
      [&](std::FILE* out) {
        return StoreCommand({"--db", conninfo(), "export", id.substr(0, 8), "--csv", back}, out,
                            out);
      },
      status);
  ASSERT_EQ(status, 0) << exported;
  const Rows fromStore = readCsv(back);
  ASSERT_EQ(fromStore.size(), file.size());
  EXPECT_EQ(fromStore[0][0], file[0][0]);
  // The reference record, but for its time (of the capture there, of the writing here).
  ASSERT_EQ(fromStore[1].size(), file[1].size());
  for (size_t f = 1; f < file[1].size(); ++f) EXPECT_EQ(fromStore[1][f], file[1][f]) << f;
  EXPECT_EQ(fromStore[2], file[2]) << "column titles";
  for (size_t r = 3; r < file.size(); ++r) EXPECT_EQ(fromStore[r], file[r]) << r;

  // ... and in the workbook layout, read by FreeXL: slot g in column 5 + g from row 6 on.
  const std::string xls = path("back.xls");
  const std::string toXls = capture(
      [&](std::FILE* out) {
        return StoreCommand({"--db", conninfo(), "export", id, "--xls", xls}, out, out);
      },
      status);
  ASSERT_EQ(status, 0) << toXls;
  const Workbook book = LoadWorkbookFile(xls);
  EXPECT_EQ(book.lastRow(), 6 + static_cast<int>(samples) - 1);
  const int columns[] = {5, 6, 7, 30};
  for (size_t r = 3; r < file.size(); ++r) {
    for (int k = 0; k < 4; ++k) {
      const auto cell = book.cell(columns[k], static_cast<int>(r) + 3);
      ASSERT_TRUE(cell && cell->kind == CellKind::Number) << r << " " << k;
      EXPECT_NEAR(cell->number, std::stod(file[r][4 + static_cast<size_t>(k)]), 0.00005);
    }
  }
}

// A comment that is not UTF-8 reaches the store with its bad bytes replaced, and the run's
// journal says so, as the store's event log does.
TEST_F(StoreRunTest, TextsTheStoreHadToChangeAreToldInTheRunsJournal) {
  for (const bool bad : {true, false}) {
    SCOPED_TRACE(bad ? "a comment with a byte that is not UTF-8" : "a comment in UTF-8");
    const std::string csv = path(bad ? "bad.csv" : "good.csv");
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(
        ParseHeadlessOptions({"--simulate", "1", "--period", "20ms", "--length", "200ms",
                              "--channels", "1", "--csv", csv, "--store", conninfo(), "--station",
                              "bench-t", "--comment", bad ? "caf\xE9" : "caf\xC3\xA9"},
                             o, error))
        << error;
    o.paths = pathsIn(path(""));
    int status = 0;
    const std::string output =
        capture([&](std::FILE* out) { return RunHeadless(o, out, out); }, status);
    ASSERT_EQ(status, 0) << output;
    std::ifstream in(JournalPathFor(csv));
    std::string line, note;
    while (std::getline(in, line))
      if (line.find("\"event\":\"store\"") != std::string::npos) note = line;
    if (bad) {
      EXPECT_NE(note.find("1 byte(s) of the run's texts (comment, meters) were not UTF-8 and are "
                          "stored as U+FFFD"),
                std::string::npos)
          << note;
    } else {
      EXPECT_EQ(note, "");
    }
  }
}

TEST_F(StoreRunTest, ABulkCaptureLeavesItsSummaryInTheStore) {
  HeadlessBulkOptions o;
  std::string error;
  const std::string bin = path("run.bin");
  ASSERT_TRUE(
      ParseHeadlessBulkOptions({"--simulate", "1", "--bulk", "--length", "1s", "--bulk-file", bin,
                                "--store", conninfo(), "--station", "bulk-bench"},
                               o, error))
      << error;
  int status = 0;
  const std::string output =
      capture([&](std::FILE* out) { return RunHeadlessBulk(o, out, out); }, status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Store: connected"), std::string::npos) << output;
  const std::string blocks = scalar("SELECT blocks FROM bulk_runs");
  EXPECT_NE(output.find(blocks + " block(s)"), std::string::npos) << output << blocks;
  EXPECT_EQ(scalar("SELECT station || ' ' || file_name || ' ' || (length_s > 0) || ' ' || "
                   "(abs(rate_hz * length_s - 50 * blocks) < 0.5) FROM bulk_runs"),
            "bulk-bench " + bin + " true true");
}

// zerin-store shows a file of refused records and sends it again: what the store takes leaves
// the file, which goes away once empty.
TEST_F(StoreRunTest, RefusedRecordsAreShownAndReplayedByTheStoreTool) {
  const std::string file = path("store.spool.rejected");
  StoreRunStart start;
  start.run = "5b1c6e1e-0000-4000-8000-0000000000aa";
  start.station = "bench-3";
  start.startedAt = "2026-12-12 10:00:00.000+01:00";
  start.mode = "timed";
  start.programVersion = "0.1.0.0";
  start.measuredSlots = {0};
  std::vector<StoreRecord> records = {start};
  for (int n = 0; n < 3; ++n)
    records.push_back(StoreSample{start.run, n, "2026-12-12 10:00:01.000+01:00", 20, {-1.0}, {0}});
  records.push_back(StoreRunEnd{start.run, "2026-12-12 10:00:02.000+01:00", "stopped"});
  std::string error;
  ASSERT_TRUE(AppendRejected(file, records, "ERROR:  the rule of the day", error)) << error;
  int status = 0;
  const std::string shown = capture(
      [&](std::FILE* out) {
        return StoreCommand({"rejected", file}, out, out);
      },
      status);
  EXPECT_EQ(status, 0) << shown;
  for (const std::string& part :
       {std::string("refused: ERROR:  the rule of the day"), "run start   " + start.run,
        "sample      " + start.run + "  #2", std::string("5 record(s), 3 of them sample(s)")})
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  const std::string replayed = capture(
      [&](std::FILE* out) {
        return StoreCommand({"--db", conninfo(), "replay", file}, out, out);
      },
      status);
  EXPECT_EQ(status, 0) << replayed;
  EXPECT_NE(replayed.find("5 record(s) stored (3 sample(s))"), std::string::npos) << replayed;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || max(ended_how) FROM samples JOIN runs USING (run)"),
            "3 stopped");
}

TEST(StoreCommandArguments, MistakesAreRefusedBeforeAnyConnection) {
  const std::vector<std::string> bad[] = {
      {},
      {"export", "abc"},
      {"rejected"},
      {"replay"},
      {"export", "abc", "--csv", "a.csv", "--xls", "a.xls"},
      {"runs", "--date", "12/31/2026"},
      {"runs", "--station"},
      {"list"},
  };
  for (const auto& args : bad) {
    int status = 0;
    const std::string text =
        capture([&](std::FILE* out) { return StoreCommand(args, out, out); }, status);
    EXPECT_EQ(status, 2) << text;
    EXPECT_NE(text.find("usage: zerin-store"), std::string::npos) << text;
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file below `dir`, read whole, joined.
std::string everyFile(const std::string& dir) {
  std::string all;
  QDirIterator it(QString::fromStdString(dir), QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) all += fileText(it.next().toStdString());
  return all;
}

// A headless run whose store's server process stops answering after the first samples: the
// program ends within the run's length and the store's bound, and once the server goes on the
// next program run puts every sample of the data file into the store.
TEST_F(StoreRunTest, AHeadlessRunEndsWithinItsBoundWhenTheServerHangs) {
  const std::string csv = path("hung.csv");
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseHeadlessOptions({"--simulate", "1", "--period", "20ms", "--length", "2s", "--channels",
                            "1-2", "--csv", csv, "--store", conninfo(), "--store-close", "1500ms"},
                           o, error))
      << error;
  o.paths = pathsIn(path(""));
  std::atomic<int> frozen{0};
  std::atomic<bool> done{false};
  std::thread freezer([&] {
    PgConnection conn;
    while (!done && !conn.open(conninfo()))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (!done) {
      PgResult r = conn.query(
          "SELECT (SELECT count(*) FROM samples), pid FROM pg_stat_activity "
          "WHERE datname = current_database() AND pid <> pg_backend_pid() "
          "AND backend_type = 'client backend'");
      if (r && PQntuples(r.get()) == 1 && std::atoi(PQgetvalue(r.get(), 0, 0)) >= 10) {
        frozen = std::atoi(PQgetvalue(r.get(), 0, 1));
        kill(frozen, SIGSTOP);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int status = 0;
  const auto t = std::chrono::steady_clock::now();
  const std::string output =
      capture([&](std::FILE* out) { return RunHeadless(o, out, out); }, status);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  done = true;
  freezer.join();
  if (frozen > 0) kill(frozen, SIGCONT);
  ASSERT_GT(frozen, 0) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_LT(seconds, 2 + 1.5 + 3) << output;
  EXPECT_NE(output.find("wait in " + o.paths->spoolFile()), std::string::npos) << output;

  StoreConfig c;
  c.conninfo = conninfo();
  c.spoolPath = o.paths->spoolFile();
  {
    StoreSink next(c);
    ASSERT_TRUE(waitFor([&] { return next.status().waiting == 0; }))
        << StoreStatusText(next.status());
  }
  const size_t samples = readCsv(csv).size() - 3;
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT sample_no) FROM samples"),
            std::to_string(samples) + " " + std::to_string(samples));
  EXPECT_EQ(scalar("SELECT samples FROM run_totals"), std::to_string(samples));
  EXPECT_EQ(scalar("SELECT ended_how FROM runs"), "test length");
}

// Runs `f` with the time zone `tz`, then puts the zone back.
template <class F>
void inZone(const char* tz, F f) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  f();
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// A run across the night the clocks go back: its samples keep their order and their spacing in
// the store, and zerin-store shows them, the run and its day in local time, the repeated hour
// twice.
TEST_F(StoreRunTest, ARunAcrossTheAutumnClockChangeKeepsItsOrderAndShowsLocalTimes) {
  inZone("Europe/Berlin", [&] {
    const int64_t start = 1792884600000;  // 2026-10-24 23:30 UTC, 01:30 on the 25th in Berlin
    std::vector<std::string> expected;
    {
      StoreConfig c;
      c.conninfo = conninfo();
      c.spoolPath = path("store.spool");
      c.station = "night";
      StoreSink sink(c);
      RunStoreInput::RunStart run;
      run.at = zoned(start);
      run.mode = "timed";
      run.periodMs = 600000;
      run.measuredSlots = {0};
      run.meters = {{0, "Elmar", "FT1", 420, "1", 1550, 0}};
      sink.runStarted(run);
      // Every 10 minutes for three hours: 01:30 to 02:50 summer time, 02:00 to 03:20 winter time.
      for (int n = 0; n <= 18; ++n) {
        const LocalDateTime at = LocalTimeOf(start + int64_t{n} * 600000);
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", at.hour, at.minute, at.second,
                      at.msec);
        expected.push_back(stamp);
        sink.sample({n, zoned(start + int64_t{n} * 600000), 21, {-1.0 * n}, {0}});
      }
      sink.runEnded(zoned(start + 19 * int64_t{600000}), "test length");
      ASSERT_EQ(sink.close(10000).stored, 19);
    }
    EXPECT_EQ(expected[3], "02:00:00.000");
    EXPECT_EQ(expected[9], "02:00:00.000");
    EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT extract(epoch FROM taken_at - lag(taken_at) "
                     "OVER (ORDER BY sample_no)) AS d FROM samples) x WHERE d = 600"),
              "18");
    int status = 0;
    const std::string list = capture(
        [&](std::FILE* out) {
          return StoreCommand({"--db", conninfo(), "runs", "--date", "2026-10-25"}, out, out);
        },
        status);
    ASSERT_EQ(status, 0) << list;
    EXPECT_NE(list.find("2026-10-25 01:30:00  2026-10-25 03:40:00  test length"), std::string::npos)
        << list;
    const std::string before = capture(
        [&](std::FILE* out) {
          return StoreCommand({"--db", conninfo(), "runs", "--date", "2026-10-24"}, out, out);
        },
        status);
    EXPECT_EQ(before.find("night"), std::string::npos) << before;
    const std::string back = path("night.csv");
    const std::string id = scalar("SELECT run FROM runs");
    const std::string exported = capture(
        [&](std::FILE* out) {
          return StoreCommand({"--db", conninfo(), "export", id, "--csv", back}, out, out);
        },
        status);
    ASSERT_EQ(status, 0) << exported;
    const Rows rows = readCsv(back);
    ASSERT_EQ(rows.size(), 3 + expected.size());
    const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d)");
    for (size_t n = 0; n < expected.size(); ++n) {
      std::string found;
      for (const std::string& f : rows[3 + n])
        if (std::regex_match(f, stamp)) found = f;
      EXPECT_EQ(found, expected[n]) << n;
    }
  });
}

// Wrong passwords and connection strings libpq cannot read: nothing the programs print or leave
// on disk holds the password. The password may come from the environment, a password file or a
// service file instead of the command line.
TEST_F(StoreRunTest, NoPasswordInAnythingTheProgramsSayOrLeave) {
  ASSERT_EQ(scalar("SELECT count(*) FROM pg_hba_file_rules WHERE 'zerin_secret' = ANY(user_name)"),
            "1")
      << "the test cluster lacks its password rule: start it with scripts/pgcluster";
  ASSERT_TRUE(look().exec(
      "DO $$ BEGIN CREATE ROLE zerin_secret LOGIN PASSWORD 'Secr3tPw'; "
      "EXCEPTION WHEN duplicate_object THEN ALTER ROLE zerin_secret PASSWORD 'Secr3tPw'; END $$; "
      "ALTER DATABASE " +
      db_ + " OWNER TO zerin_secret"))
      << look().error();
  const std::string host = testHost();
  const std::string as = "host=" + host + " user=zerin_secret dbname=" + db_;
  const std::string wrong = "WrongPw77";
  {
    std::ofstream pass(path("pgpass"));
    pass << "*:*:*:zerin_secret:Secr3tPw\n";
  }
  chmod(path("pgpass").c_str(), 0600);
  {
    std::ofstream service(path("pg_service.conf"));
    service << "[fleet]\nhost=" << host << "\ndbname=" << db_
            << "\nuser=zerin_secret\npassword=Secr3tPw\n";
  }
  const struct {
    std::string db;
    std::string env;  // NAME=VALUE, or ""
    int status;
  } cases[] = {
      {as + " password=" + wrong, "", 1},
      {as, "PGPASSWORD=WrongPw77", 1},
      {as + " password=" + wrong + " dbname", "", 2},
      {as + " password='" + wrong, "", 2},
      {"postgresql://zerin_secret:" + wrong + "@/" + db_ + "?host=" + host, "", 1},
      {"postgresql://zerin_secret:" + wrong + "@[" + host, "", 2},
      {as, "PGPASSWORD=Secr3tPw", 0},
      {as, "PGPASSFILE=" + path("pgpass"), 0},
      {"service=fleet", "PGSERVICEFILE=" + path("pg_service.conf"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db + " " + c.env);
    const std::string& env = c.env;
    const size_t eq = env.find('=');
    if (eq != std::string::npos) setenv(env.substr(0, eq).c_str(), env.substr(eq + 1).c_str(), 1);
    int status = 0;
    const std::string said = capture(
        [&](std::FILE* out) {
          return StoreCommand({"--db", c.db, "runs"}, out, out);
        },
        status);
    if (eq != std::string::npos) unsetenv(env.substr(0, eq).c_str());
    EXPECT_EQ(status, c.status) << said;
    EXPECT_EQ(said.find(wrong), std::string::npos) << said;
    EXPECT_EQ(said.find("Secr3tPw"), std::string::npos) << said;
    if (c.status == 1) {
      EXPECT_NE(said.find("password authentication failed"), std::string::npos) << said;
    }
  }

  // A headless run with the wrong password: it spools, and nothing it prints or writes (data
  // file, journal, spool) holds the password.
  HeadlessOptions o;
  std::string error;
  const std::string folder = path("station");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  ASSERT_TRUE(ParseHeadlessOptions(
      {"--simulate", "1", "--period", "50ms", "--length", "500ms", "--csv", folder + "/run.csv",
       "--store", as + " password=" + wrong, "--store-close", "1s"},
      o, error))
      << error;
  o.paths = pathsIn(folder);
  int status = 0;
  const std::string output =
      capture([&](std::FILE* out) { return RunHeadless(o, out, out); }, status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("password authentication failed"), std::string::npos) << output;
  EXPECT_NE(output.find("wait in"), std::string::npos) << output;
  EXPECT_EQ(output.find(wrong), std::string::npos) << output;
  const std::string files = everyFile(folder);
  EXPECT_FALSE(files.empty());
  EXPECT_EQ(files.find(wrong), std::string::npos);
}

}  // namespace
}  // namespace zerin::test
