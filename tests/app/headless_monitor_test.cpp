// The watch over the paths in the headless mode: its options and what they leave to the
// settings file's [Monitor] keys, and a run with a record interval, limits, events and a report,
// its files checked against each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_bulk_events.h"
#include "app/headless/headless_options.h"
#include "app/headless/headless_run.h"
#include "app/headless/headless_settings.h"
#include "storage/file_io.h"
#include "storage/regional.h"
#include "storage/settings.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessMonitorOptions, ReadAndRefused) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions({"--simulate",  "2",          "--change-from",
                                    "reference",   "--monitor",  "1:24,2:3",
                                    "--limit",     "0.2",        "--channel-limits",
                                    "5=0.5,30=1",  "--floor",    "-40",
                                    "--ceiling=0", "--event-db", "0.5",
                                    "--event-min", "20ms",       "--record-interval",
                                    "1s",          "--events",   "e.csv",
                                    "--report",    "r.html"},
                                   o, error))
      << error;
  const MonitorSettings& m = o.monitor;
  EXPECT_TRUE(m.fromReference);
  EXPECT_EQ(m.monitor[0], 23);
  EXPECT_EQ(m.monitor[1], 2);
  EXPECT_EQ(m.monitor[2], -1);
  EXPECT_EQ(m.limitOf(0), 0.2);
  EXPECT_EQ(m.limitOf(4), 0.5);
  EXPECT_EQ(m.limitOf(29), 1.0);
  EXPECT_EQ(m.floorDbm, -40);
  EXPECT_EQ(m.ceilingDbm, 0);
  EXPECT_EQ(m.eventDb, 0.5);
  EXPECT_EQ(m.eventMinMs, 20);
  EXPECT_EQ(m.recordIntervalMs, 1000);
  EXPECT_EQ(o.events, "e.csv");
  EXPECT_EQ(o.report, "r.html");

  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--change-from", "middle"},
                                             {"--monitor", "1:25"},
                                             {"--monitor", "0:1"},
                                             {"--monitor", "17:1"},
                                             {"--monitor", "1"},
                                             {"--limit", "-1"},
                                             {"--limit", "x"},
                                             {"--channel-limits", "0=1"},
                                             {"--channel-limits", "5"},
                                             {"--floor", "low"},
                                             {"--event-min", "soon"},
                                             {"--record-interval", "-1s"},
                                             {"--report", ""},
                                             {"--report"}}) {
    HeadlessOptions x;
    EXPECT_FALSE(ParseHeadlessOptions(bad, x, error)) << bad[0] << " " << bad.back();
    EXPECT_FALSE(error.empty());
  }
}

// The [Monitor] keys survive the settings file in the user's locale and in one with a decimal
// comma; an option given on the command line wins over its key, and only that key.
TEST(HeadlessMonitorOptions, TheSettingsFileKeepsThemAndOptionsWin) {
  MonitorSettings kept;
  kept.fromReference = true;
  kept.monitor[3] = 11;
  kept.limitDb = 0.25;
  kept.channelLimitDb = {{4, 0.5}, {100, 1.5}};
  kept.floorDbm = -45.5;
  kept.eventDb = 0.75;
  kept.eventMinMs = 30;
  kept.recordIntervalMs = 2000;
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    const RegionalFormats f = regionalFormatsFor(QLocale(QString::fromLatin1(locale)));
    Settings s = defaultSettings(384);
    MonitorToSettings(kept, s);
    const Settings back = parseSettings(mergeSettings("", s, f), 384, f);
    std::string problems;
    EXPECT_EQ(MonitorFromSettings(back, problems), kept);
    EXPECT_EQ(problems, "");

    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(ParseHeadlessOptions({"--limit", "1", "--event-min", "50ms"}, o, error)) << error;
    const HeadlessPlan p = PlanHeadlessRun(o, &back, "/app", 384);
    MonitorSettings expected = kept;
    expected.limitDb = 1;
    expected.eventMinMs = 50;
    EXPECT_EQ(p.monitor, expected);
  }
  // A malformed key is said and left at its default; the others are read.
  Settings s = defaultSettings(48);
  MonitorToSettings(kept, s);
  s.monitorChannels = "9:99";
  std::string problems;
  const MonitorSettings read = MonitorFromSettings(s, problems);
  EXPECT_FALSE(problems.empty());
  EXPECT_EQ(read.monitor, MonitorSettings().monitor);
  EXPECT_EQ(read.limitDb, 0.25);
}

std::vector<std::vector<std::string>> csvRows(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HeadlessMonitorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zerin-monitor-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int run(const std::vector<std::string>& args) {
    HeadlessOptions o;
    std::string error;
    EXPECT_TRUE(ParseHeadlessOptions(args, o, error)) << error;
    const std::string home = dir.string();
    o.paths = programPaths(
        home, [home](const char* name) { return std::string(name) == "HOME" ? home : ""; },
        o.settingsFile);
    std::FILE* out = std::tmpfile();
    const int status = RunHeadless(o, out, out);
    std::rewind(out);
    output.clear();
    for (int c; (c = std::fgetc(out)) != EOF;) output += static_cast<char>(c);
    std::fclose(out);
    return status;
  }
  fs::path dir;
  std::string output;
};

// A continuous run of two seconds, a row every 250 ms: the data file has a row per interval, the
// extremes file one line for each of them with least <= mean <= most, and the floor fails the
// channels below it (simulated levels: CH1 -10, CH2 -11, CH3 -12 dBm), each said once.
TEST_F(HeadlessMonitorRun, RowsAtTheIntervalVerdictsAndTheReport) {
  const fs::path csv = dir / "oven.csv";
  const fs::path report = dir / "oven.html";
  ASSERT_EQ(run({"--simulate", "1", "--continuous", "--length", "2s", "--channels", "1-3", "--csv",
                 csv.string(), "--record-interval", "250ms", "--floor", "-10.5", "--event-db",
                 "0.5", "--report", report.string()}),
            0)
      << output;
  const auto rows = csvRows(csv);
  ASSERT_GE(rows.size(), 3u) << output;
  // A row per 250 ms of the run (the first cycle is a row of its own), while every cycle is
  // taken.
  const size_t dataRows = rows.size() - 2;  // after the title and the column titles
  int samples = 0, channels = 0;
  double seconds = 0;
  const size_t summary = output.find("Summary: ");
  ASSERT_NE(summary, std::string::npos) << output;
  ASSERT_EQ(std::sscanf(output.c_str() + summary, "Summary: %d sample(s) of %d channel(s) in %lf s",
                        &samples, &channels, &seconds),
            3)
      << output;
  EXPECT_NEAR(static_cast<double>(dataRows), seconds * 4 + 1, 2.0) << output;
  EXPECT_GT(samples, static_cast<int>(3 * dataRows)) << output;

  const auto extremes = csvRows(csv.string() + ".minmax.csv");
  ASSERT_EQ(extremes.size(), dataRows + 1) << "a title line, then one line per row";
  EXPECT_EQ(extremes[0],
            (std::vector<std::string>{"Row", "Time", "CH1 least", "CH1 most", "CH2 least",
                                      "CH2 most", "CH3 least", "CH3 most"}));
  for (size_t r = 1; r < extremes.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    ASSERT_EQ(extremes[r].size(), 8u);
    EXPECT_EQ(extremes[r][0], std::to_string(r - 1));
    const auto& data = rows[r + 1];
    for (int k = 0; k < 3; ++k) {
      const double least = std::stod(extremes[r][2 + 2 * k]);
      const double most = std::stod(extremes[r][3 + 2 * k]);
      const double mean = std::stod(data[data.size() - 3 + k]);
      EXPECT_LE(least, mean + 1e-3);
      EXPECT_GE(most, mean - 1e-3);
      EXPECT_NEAR(mean, -10.0 - k, 0.2);
    }
  }

  EXPECT_NE(output.find("Limits: 2 of 3 channel(s) failed"), std::string::npos) << output;
  for (const char* ch : {"CH2 fails", "CH3 fails"}) {
    const size_t at = output.find(ch);
    EXPECT_NE(at, std::string::npos) << ch << "\n" << output;
    EXPECT_EQ(output.find(ch, at + 1), std::string::npos) << ch << " told once";
  }
  EXPECT_EQ(output.find("CH1 fails"), std::string::npos) << output;

  // No drop was played: the events file holds its title line only.
  const auto events = csvRows(csv.string() + ".events.csv");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][0], "Channel");

  // The report stands alone: no link to anything outside it.
  const std::string html = fileText(report);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << html.substr(0, 200);
  EXPECT_NE(html.find("</html>"), std::string::npos);
  for (const char* outside : {"src=\"http", "href=\"http", "src=\"file", "src=\"/"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_NE(html.find("CH2"), std::string::npos);
  EXPECT_NE(html.find("FAIL"), std::string::npos);
}

// A report, or the events of a bulk capture, never replace a file the operator has unless
// --overwrite says so; the refusal comes before any work is done.
TEST_F(HeadlessMonitorRun, AnExistingReportOrEventsFileIsReplacedOnlyWhenAsked) {
  const fs::path report = dir / "kept.html";
  { std::ofstream(report) << "the operator's own"; }
  EXPECT_EQ(run({"--simulate", "1", "--length", "300ms", "--channels", "1", "--no-file", "--report",
                 report.string()}),
            2)
      << output;
  EXPECT_NE(output.find("give --overwrite"), std::string::npos) << output;
  EXPECT_EQ(output.find("Summary: "), std::string::npos) << "refused before the run";
  EXPECT_EQ(fileText(report), "the operator's own");
  EXPECT_EQ(run({"--simulate", "1", "--length", "300ms", "--channels", "1", "--no-file", "--report",
                 report.string(), "--overwrite"}),
            0)
      << output;
  EXPECT_EQ(fileText(report).rfind("<!DOCTYPE html>", 0), 0u);

  // A capture, then its events found with the meter's tables kept beside it (no meter named).
  const fs::path bulk = dir / "cap.bin";
  HeadlessBulkOptions capture;
  std::string error;
  ASSERT_TRUE(ParseHeadlessBulkOptions(
      {"--simulate", "1", "--bulk", "--length", "1s", "--bulk-file", bulk.string()}, capture,
      error))
      << error;
  std::FILE* sink = std::tmpfile();
  ASSERT_EQ(RunHeadlessBulk(capture, sink, sink), 0);
  std::fclose(sink);
  const fs::path events = bulk.string() + ".events.csv";
  struct Step {
    std::vector<std::string> extra;
    int status;
    bool replaced;
  };
  { std::ofstream(events) << "the operator's own"; }
  const Step steps[] = {{{}, 2, false}, {{"--overwrite"}, 0, true}};
  for (const Step& step : steps) {
    std::vector<std::string> args = {"--bulk-events", bulk.string()};
    args.insert(args.end(), step.extra.begin(), step.extra.end());
    HeadlessBulkEventsOptions o;
    ASSERT_TRUE(ParseHeadlessBulkEventsOptions(args, o, error)) << error;
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunHeadlessBulkEvents(o, out, out), step.status);
    std::fclose(out);
    EXPECT_EQ(fileText(events) != "the operator's own", step.replaced);
  }
  EXPECT_EQ(csvRows(events).at(0).at(0), "Channel");
}

// An extremes file that cannot be written is told and the run ends with a failure: its files are
// not whole.
TEST_F(HeadlessMonitorRun, AnExtremesFileThatCannotBeWrittenFailsTheRun) {
  const fs::path csv = dir / "full.csv";
  io::FailCall(4, io::Fault::NoSpace, true, ".minmax.csv");
  const int status = run({"--simulate", "1", "--continuous", "--length", "1s", "--channels", "1",
                          "--csv", csv.string(), "--record-interval", "250ms"});
  io::ClearFaults();
  EXPECT_EQ(status, 1) << output;
  const std::string told = "cannot write " + csv.string() + ".minmax.csv";
  const size_t at = output.find(told);
  EXPECT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find(told, at + 1), std::string::npos) << "told once\n" << output;
}

}  // namespace
}  // namespace zerin
