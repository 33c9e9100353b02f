// A headless run logged to a CSV data file and to the store at once; the store holds what the
// data file holds, and zerin-store lists the run and writes it back into both layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_options.h"
#include "app/headless/headless_run.h"
#include "app/store_command.h"
#include "pg_fixture.h"
#include "storage/csv_reader.h"
#include "storage/workbook_reader.h"
#include "store/store_export.h"

namespace zerin::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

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

TEST_F(StoreRunTest, DataFileAndStoreHoldTheSameSamples) {
  const std::string csv = path("run.csv");
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions(
      {"--simulate", "2", "--period", "20ms", "--length", "1s", "--channels", "1-3,26", "--csv",
       csv, "--store", conninfo(), "--station", "bench-1", "--comment", "lot 7"},
      o, error))
      << error;
  o.appPath = path("");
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

TEST(StoreCommandArguments, MistakesAreRefusedBeforeAnyConnection) {
  const std::vector<std::string> bad[] = {
      {},
      {"export", "abc"},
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

}  // namespace
}  // namespace zerin::test
