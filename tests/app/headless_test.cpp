#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_options.h"
#include "app/headless/headless_run.h"
#include "app/headless/headless_settings.h"
#include "simulator/pty_server.h"
#include "storage/file_io.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/write_fault.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessOptions, Durations) {
  struct Case {
    const char* text;
    bool ok;
    int64_t ms;
  } cases[] = {{"250ms", true, 250},  {"10s", true, 10000}, {"2m", true, 120000},
               {"1h", true, 3600000}, {"0ms", true, 0},     {"75", true, 75},
               {"s", false, 0},       {"-3s", false, 0},    {"1.5s", false, 0},
               {"10x", false, 0},     {"", false, 0}};
  for (const Case& c : cases) {
    int64_t ms = -1;
    EXPECT_EQ(ParseDuration(c.text, ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

TEST(HeadlessOptions, ChannelListsAndErrors) {
  std::vector<int> chosen;
  std::string error;
  ASSERT_TRUE(ParseChannelList("1-8,25", chosen, error));
  EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 24}));
  ASSERT_TRUE(ParseChannelList("3,1-2,2", chosen, error));
  EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2}));
  for (const char* bad : {"0", "8-1", "1,,2", "a", "385", "1-"}) {
    EXPECT_FALSE(ParseChannelList(bad, chosen, error)) << bad;
    EXPECT_FALSE(error.empty());
  }

  HeadlessOptions o;
  ASSERT_TRUE(ParseHeadlessOptions({"--headless", "--simulate", "3", "--period=100ms", "--length",
                                    "2s", "--relative", "--csv", "out.csv", "--channels", "2"},
                                   o, error))
      << error;
  EXPECT_EQ(o.backend.simulate, 3);
  EXPECT_EQ(o.periodMs, 100);
  EXPECT_EQ(o.lengthMs, 2000);
  EXPECT_TRUE(o.relative);
  EXPECT_EQ(o.csv, "out.csv");
  EXPECT_EQ(o.channels, std::vector<int>{1});
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--period"}, {"--period", "soon"}, {"--bogus"}, {"--wavelength", "x"}}) {
    HeadlessOptions x;
    EXPECT_FALSE(ParseHeadlessOptions(bad, x, error)) << bad[0];
  }
}

TEST(HeadlessOptions, DataFileOptionsAndTheirConflicts) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions(
      {"--xls", "run.xls", "--append", "--comment", "bench 4", "--absolute"}, o, error))
      << error;
  EXPECT_EQ(o.xls, "run.xls");
  EXPECT_TRUE(o.append);
  EXPECT_EQ(o.comment, "bench 4");
  EXPECT_FALSE(o.relative);
  EXPECT_TRUE(o.modeGiven);
  EXPECT_FALSE(o.periodGiven);
  EXPECT_FALSE(o.lengthGiven);
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--csv", "a.csv", "--xls", "a.xls"},
                                             {"--xls", "a.xls", "--no-file"},
                                             {"--relative", "--absolute"},
                                             {"--xls"},
                                             {"--csv="}}) {
    HeadlessOptions x;
    EXPECT_FALSE(ParseHeadlessOptions(bad, x, error)) << bad[0] << " " << bad.back();
    EXPECT_FALSE(error.empty());
  }
}

// What the command line leaves open comes from the settings; an option always wins.
TEST(HeadlessSettings, OptionsWinAndTheSettingsFillTheRest) {
  Settings s = defaultSettings(4);
  s.milli = 250;
  s.seconds = 2;
  s.lMinutes = 1;
  s.relative = true;
  s.absolute = false;
  s.temperature = false;
  s.channels = {true, false, true, false};
  s.dataFile = "logs/run.xls";
  s.xls = true;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool withSettings;
    int64_t periodMs, lengthMs;
    bool relative;
    std::vector<bool> active;
    DataFileKind kind;
    std::string file;
  } cases[] = {
      {"settings only",
       {},
       true,
       2250,
       60000,
       true,
       {1, 0, 1, 0},
       DataFileKind::Xls,
       "/app/logs/run.xls"},
      {"options win",
       {"--period", "20ms", "--length", "1s", "--absolute", "--channels", "2", "--csv", "x.csv"},
       true,
       20,
       1000,
       false,
       {0, 1, 0, 0},
       DataFileKind::Csv,
       "x.csv"},
      {"no file wins",
       {"--no-file"},
       true,
       2250,
       60000,
       true,
       {1, 0, 1, 0},
       DataFileKind::None,
       ""},
      {"no settings file", {}, false, 500, -1, false, {1, 1, 1, 1}, DataFileKind::None, ""},
  };
  for (const Case& c : cases) {
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(ParseHeadlessOptions(c.args, o, error)) << error;
    const HeadlessPlan p = PlanHeadlessRun(o, c.withSettings ? &s : nullptr, "/app", 4);
    EXPECT_EQ(p.periodMs, c.periodMs) << c.name;
    EXPECT_EQ(p.lengthMs, c.lengthMs) << c.name;
    EXPECT_EQ(p.relative, c.relative) << c.name;
    EXPECT_EQ(p.active, c.active) << c.name;
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.fileName, c.file) << c.name;
    // Without a settings file the settings' defaults hold: the temperature is measured.
    EXPECT_EQ(p.measureTemperature, !c.withSettings) << c.name;
  }
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads a CSV file with a plain split at commas (no knowledge of our writer).
std::vector<std::vector<std::string>> readCsv(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << "lines end with CR LF";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, ',')) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zerin-headless-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int run(std::vector<std::string> args) {
    HeadlessOptions o;
    std::string error;
    EXPECT_TRUE(ParseHeadlessOptions(args, o, error)) << error;
    // Started in dir, with dir as its home: the settings in dir/.config/zerin/.
    const std::string home = dir.string();
    o.paths = programPaths(
        home, [home](const char* name) { return std::string(name) == "HOME" ? home : ""; },
        o.settingsFile);
    std::FILE* out = std::tmpfile();
    const int status = RunHeadless(o, out, out);
    std::rewind(out);
    char buffer[4096];
    output.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
    std::fclose(out);
    return status;
  }
  fs::path dir;
  std::string output;
};

TEST_F(HeadlessRun, TimedRunWritesTheDataFileInItsLayout) {
  const fs::path csv = dir / "run.csv";
  ASSERT_EQ(run({"--simulate", "2", "--period", "20ms", "--length", "1s", "--channels", "1-3,26",
                 "--csv", csv.string()}),
            0)
      << output;
  const auto rows = readCsv(csv);
  ASSERT_GE(rows.size(), 5u) << output;
  EXPECT_EQ(rows[0][0], "Vantrel Corp. CSV Data File");
  EXPECT_EQ(rows[1][1], "Reference");
  EXPECT_EQ(rows[1].size(), 4u + 4u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Date", "Time", "Temperature", "Wavelength", "CH1",
                                               "CH2", "CH3", "CH26"}));
  // Simulated levels: -10 - channel - 2 * meter dBm.
  const double expected[] = {-10, -11, -12, -13};
  for (size_t r = 3; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 8u) << r;
    EXPECT_EQ(rows[r][1].size(), 12u) << rows[r][1];  // hh:mm:ss.zzz
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::stod(rows[r][4 + k]), expected[k], 0.2);
  }
  EXPECT_NE(output.find("Summary: "), std::string::npos);
  EXPECT_NE(output.find("test length reached"), std::string::npos) << output;
}

TEST_F(HeadlessRun, RelativeContinuousRunRecordsDifferencesToTheStartReferences) {
  const fs::path csv = dir / "rel.csv";
  ASSERT_EQ(run({"--simulate", "1", "--continuous", "--length", "1s", "--relative", "--channels",
                 "5", "--csv", csv.string()}),
            0)
      << output;
  // A continuous run writes what the window writes: no reference record, the column titles
  // because the file has none yet. The references are in the journal.
  const auto rows = readCsv(csv);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"Date", "Time", "Temperature", "Wavelength", "CH5"}));
  for (size_t r = 2; r < rows.size(); ++r) EXPECT_NEAR(std::stod(rows[r][4]), 0.0, 0.2);
  const std::string journal = readBytes(dir / "rel.csv.journal");
  EXPECT_NE(journal.find("\"event\":\"references\""), std::string::npos) << journal;
  const size_t ref = journal.find("\"slot\":4,\"dbm\":");
  ASSERT_NE(ref, std::string::npos) << journal;
  EXPECT_NEAR(std::stod(journal.substr(ref + 15)), -14.0, 0.2);  // the reference of CH5
  // The summary's minimum, average and maximum are all differences in dB.
  EXPECT_NE(output.find("avg dB "), std::string::npos) << output;
  const size_t row = output.rfind("\nCH5 ");
  ASSERT_NE(row, std::string::npos) << output;
  double min = 0, ave = -99, max = 0;
  ASSERT_EQ(std::sscanf(output.c_str() + row, " CH5 %lf %lf %lf", &min, &ave, &max), 3);
  EXPECT_NEAR(ave, 0.0, 0.2) << output;
  EXPECT_LE(min, ave);
  EXPECT_LE(ave, max);

  // Continued, the file has its titles already: none are added.
  ASSERT_EQ(run({"--simulate", "1", "--continuous", "--length", "1s", "--channels", "5", "--append",
                 "--csv", csv.string()}),
            0)
      << output;
  int titles = 0;
  for (const auto& r : readCsv(csv)) titles += r[0] == "Date";
  EXPECT_EQ(titles, 1);
}

// The journal goes beside the data file, or where --journal says; it records the program, the
// run with its meters and how it ended, and what happened to the data file.
TEST_F(HeadlessRun, EveryRunHasAJournal) {
  const fs::path csv = dir / "j.csv";
  ASSERT_EQ(run({"--simulate", "2", "--period", "20ms", "--length", "1s", "--channels", "1,26",
                 "--csv", csv.string()}),
            0)
      << output;
  const std::string beside = readBytes(dir / "j.csv.journal");
  for (const char* part :
       {"\"event\":\"journal\"", "\"version\":", "\"host\":", "\"event\":\"run start\"",
        "\"mode\":\"timed\"", "\"period_ms\":20", "\"serial\":", "\"slots\":[0,25]",
        "\"what\":\"created\"", "\"how\":\"test length\""})
    EXPECT_NE(beside.find(part), std::string::npos) << part << "\n" << beside;
  // Appended, never replaced: a second run adds its lines.
  const fs::path named = dir / "named.journal";
  ASSERT_EQ(run({"--simulate", "1", "--period", "20ms", "--length", "1s", "--csv", csv.string(),
                 "--append", "--journal", named.string()}),
            0)
      << output;
  EXPECT_EQ(readBytes(dir / "j.csv.journal"), beside) << "--journal names another file";
  EXPECT_NE(readBytes(named).find("\"what\":\"appended\""), std::string::npos);
}

TEST_F(HeadlessRun, AnXlsRunWritesTheWorkbookLayout) {
  const fs::path xls = dir / "run.xls";
  ASSERT_EQ(run({"--simulate", "1", "--period", "20ms", "--length", "1s", "--channels", "1,3",
                 "--xls", xls.string(), "--comment", "bench 5"}),
            0)
      << output;
  const Workbook book = LoadWorkbookFile(xls.string());
  EXPECT_EQ(book.cell(0, 0)->text, kWorkbookBanner);
  EXPECT_EQ(book.cell(2, 1)->text, "run.xls");
  EXPECT_EQ(book.cell(1, 3)->text, "bench 5");
  EXPECT_EQ(book.cell(1, 4)->text, "Date");
  EXPECT_EQ(book.cell(5, 4)->text, "CH1");
  EXPECT_EQ(book.cell(7, 4)->text, "CH3");
  EXPECT_FALSE(book.cell(6, 4).has_value());
  ASSERT_GE(book.lastRow(), 8) << output;
  for (int row = 6; row <= book.lastRow(); ++row) {
    EXPECT_NEAR(book.cell(5, row)->number, -10, 0.2) << row;
    EXPECT_NEAR(book.cell(7, row)->number, -12, 0.2) << row;
  }
}

// A meter lost for good ends the run with a failure, and the data file is still closed: every
// sample the summary counts is in the workbook, and the journal says how the run ended.
TEST_F(HeadlessRun, AMeterLostForGoodStillClosesTheDataFile) {
  sim::PtyMeterServer kept, lost;
  const fs::path xls = dir / "lost.xls";
  // The second meter goes once the run has begun (its journal says so), for good.
  std::thread unplug([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readBytes(dir / "lost.xls.journal").find("run start") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lost.hangUp();
  });
  const int status = run({"--port", kept.slavePath() + ":Elmar:FT0001", "--port",
                          lost.slavePath() + ":Elmar:FT0002", "--period", "20ms", "--length",
                          "1500ms", "--channels", "1,25", "--xls", xls.string()});
  unplug.join();
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("a meter was lost"), std::string::npos) << output;
  const size_t at = output.find("Summary: ");
  ASSERT_NE(at, std::string::npos) << output;
  const int samples = std::stoi(output.substr(at + 9));
  ASSERT_GT(samples, 10) << output;
  const Workbook book = LoadWorkbookFile(xls.string());
  EXPECT_EQ(book.lastRow() - 5, samples) << "every sample of the run reached the workbook";
  EXPECT_NE(readBytes(dir / "lost.xls.journal").find("\"how\":\"fault\""), std::string::npos);
}

// A full disk during a run: the operator is told, the run goes on (its records wait in memory)
// or stops as chosen, and every record written before stays whole.
TEST_F(HeadlessRun, AFullDiskStopsTheRunOnlyWhenSoChosen) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop on a failed write" : "go on");
    const fs::path csv = dir / (stop ? "stop.csv" : "on.csv");
    std::vector<std::string> args = {"--simulate", "1",          "--period", "20ms",  "--length",
                                     "2s",         "--channels", "1,2",      "--csv", csv.string()};
    if (stop) args.push_back("--stop-on-write-failure");
    // The data file's disk is full from its 25th call on (after the titles and five records).
    io::FailCall(25, io::Fault::NoSpace, true, csv.filename().string());
    const int status = run(args);
    io::ClearFaults();
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
    const size_t at = output.find("Summary: ");
    ASSERT_NE(at, std::string::npos) << output;
    const int samples = std::stoi(output.substr(at + 9));
    const auto rows = readCsv(csv);
    ASSERT_GT(rows.size(), 5u);
    for (size_t r = 3; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 6u) << "whole record " << r;
    const std::string journal = readBytes(fs::path(csv.string() + ".journal"));
    const int written = static_cast<int>(rows.size()) - 3;  // below banner, reference, titles
    // The journal meets the same full disk: told once too, and then its end is not there.
    size_t journalTold = 0;
    for (size_t at = output.find("Cannot write the run journal"); at != std::string::npos;
         at = output.find("Cannot write the run journal", at + 1))
      ++journalTold;
    EXPECT_LE(journalTold, 1u) << output;
    const bool journalWhole = journalTold == 0;
    if (stop) {
      EXPECT_LE(samples - written, 3) << "stopped at the failed write\n" << output;
      EXPECT_NE(output.find("the run is stopped"), std::string::npos) << output;
      if (journalWhole) {
        EXPECT_NE(journal.find("\"how\":\"data file\""), std::string::npos) << journal;
      }
    } else {
      EXPECT_GE(samples - written, 10) << "the run went on to its length\n" << output;
      if (journalWhole) {
        EXPECT_NE(journal.find("\"how\":\"test length\""), std::string::npos) << journal;
      }
    }
  }
}

// --append continues a file; --overwrite starts it again.
TEST_F(HeadlessRun, AppendContinuesTheDataFile) {
  for (const char* kind : {"--csv", "--xls"}) {
    const bool xls = std::string(kind) == "--xls";
    const fs::path file = dir / (xls ? "a.xls" : "a.csv");
    const std::vector<std::string> common = {"--simulate", "1",          "--period",   "50ms",
                                             "--length",   "0s",         "--channels", "2",
                                             kind,         file.string()};
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = common;
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    ASSERT_EQ(run(with({"--comment", "first"})), 0) << output;
    ASSERT_EQ(run(with({"--append", "--comment", "second"})), 0) << output;
    if (xls) {
      const Workbook book = LoadWorkbookFile(file.string());
      int firstAt = -1, secondAt = -1;
      for (int row = 0; row <= book.lastRow(); ++row) {
        const auto c = book.cell(1, row);
        if (c && c->text == "first") firstAt = row;
        if (c && c->text == "second") secondAt = row;
      }
      EXPECT_EQ(firstAt, 3);
      EXPECT_GT(secondAt, firstAt + 3) << "a new block below the first";
      EXPECT_EQ(book.cell(1, secondAt + 1)->text, "Date");
    } else {
      const auto rows = readCsv(file);
      int titles = 0, titleLines = 0;
      for (const auto& r : rows) {
        titles += r[0] == "first" || r[0] == "second";
        titleLines += r[0] == "Vantrel Corp. CSV Data File";
      }
      EXPECT_EQ(titles, 2);
      EXPECT_EQ(titleLines, 1) << "continued, not restarted";
    }
    ASSERT_EQ(run(with({"--overwrite", "--comment", "third"})), 0) << output;
    if (xls) {
      EXPECT_EQ(LoadWorkbookFile(file.string()).cell(1, 3)->text, "third");
    } else {
      EXPECT_EQ(readCsv(file)[2][0], "third") << "started again";
    }
  }
}

TEST_F(HeadlessRun, TheSettingsFileFillsWhatTheOptionsLeaveOpen) {
  fs::create_directories(dir / "INI");
  std::ofstream(dir / "INI" / "ElmarApp.ini")
      << "[Measurement]\nMilli=50\nLSeconds=1\nrelative=0\nabsolute=1\ntemperature=0\n"
         "[Channel]\nch0=0\nch1=1\nch2=0\nch3=1\nch4=0\nch5=0\nch6=0\nch7=0\nch8=0\nch9=0\n"
         "ch10=0\nch11=0\nch12=0\nch13=0\nch14=0\nch15=0\nch16=0\nch17=0\nch18=0\nch19=0\n"
         "ch20=0\nch21=0\nch22=0\nch23=0\n"
         "[File]\nData File=fromsettings.csv\nCSV=1\n";
  ASSERT_EQ(run({"--simulate", "1"}), 0) << output;
  EXPECT_NE(output.find("test length reached"), std::string::npos) << output;
  // Found where earlier versions kept it: copied to the settings folder, and said so.
  const fs::path settings = dir / ".config" / "zerin" / "zerin.ini";
  EXPECT_NE(output.find("was copied to " + settings.string()), std::string::npos) << output;
  EXPECT_EQ(readBytes(settings), readBytes(dir / "INI" / "ElmarApp.ini"));
  auto rows = readCsv(dir / "fromsettings.csv");
  ASSERT_GE(rows.size(), 4u) << output;
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{"Date", "Time", "Temperature", "Wavelength", "CH2", "CH4"}));
  const size_t samples = rows.size() - 3;
  EXPECT_GE(samples, 10u) << "a 50 ms period (not the 500 ms default) for a second or two";
  EXPECT_LE(samples, 60u);

  // The file of the settings exists now: it is not overwritten without --append.
  const std::string before = readBytes(dir / "fromsettings.csv");
  EXPECT_EQ(run({"--simulate", "1"}), 2);
  EXPECT_NE(output.find("--append"), std::string::npos) << output;
  EXPECT_EQ(readBytes(dir / "fromsettings.csv"), before);
  ASSERT_EQ(run({"--simulate", "1", "--append", "--length", "0s"}), 0) << output;
  EXPECT_GT(readCsv(dir / "fromsettings.csv").size(), rows.size()) << "continued";

  // Options win: channels, and a workbook instead of the CSV file.
  ASSERT_EQ(run({"--simulate", "1", "--channels", "1", "--xls", (dir / "opt.xls").string()}), 0)
      << output;
  const Workbook book = LoadWorkbookFile((dir / "opt.xls").string());
  EXPECT_EQ(book.cell(5, 4)->text, "CH1");
  EXPECT_FALSE(book.cell(6, 4).has_value());
}

TEST_F(HeadlessRun, SettingsNamedOnTheCommandLineAreTheOnesRead) {
  std::ofstream(dir / "station.ini")
      << "[Measurement]\nMilli=50\nLSeconds=1\n[File]\nData File=station.csv\nCSV=1\n";
  // Relative to the folder the program was started from.
  ASSERT_EQ(run({"--simulate", "1", "--settings", "station.ini"}), 0) << output;
  EXPECT_NE(output.find("Settings: " + (dir / "station.ini").string()), std::string::npos)
      << output;
  EXPECT_GE(readCsv(dir / "station.csv").size(), 4u) << output;
  EXPECT_FALSE(fs::exists(dir / ".config")) << "no other settings file is looked for or made";
}

// Run by a service manager: it is told when the run goes, that cycles are taken, and why the run
// ends; a SIGTERM (systemctl stop) ends the run as STOP does, every sample in the data file.
TEST_F(HeadlessRun, AsAServiceItReportsItsCyclesAndEndsCleanlyOnSigterm) {
  const std::string socketPath = (dir / "notify").string();
  const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(manager, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
  ::setenv("WATCHDOG_USEC", "400000", 1);  // "alive" every 100 ms
  // The manager reads as it goes, as systemd does.
  std::vector<std::string> messages;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[4096];
    while (!done) {
      const ssize_t n = ::recv(manager, buffer, sizeof buffer, 0);
      if (n > 0)
        messages.emplace_back(buffer, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(::getpid(), SIGTERM);
  });
  const fs::path csv = dir / "station.csv";
  const int status =
      run({"--simulate", "1", "--period", "50ms", "--length", "30s", "--csv", csv.string()});
  stopper.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done = true;
  reader.join();
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ::close(manager);

  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("(stopped by SIGTERM"), std::string::npos) << output;
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().rfind("READY=1\nSTATUS=Measuring", 0), 0u) << messages.front();
  EXPECT_EQ(messages.back().rfind("STOPPING=1\nSTATUS=Ending the run (stopped by SIGTERM", 0), 0u)
      << messages.back();
  const auto alive = std::count(messages.begin(), messages.end(), "WATCHDOG=1");
  EXPECT_GE(alive, 5) << "about one every 100 ms for 1.5 s";
  EXPECT_LE(alive, 20);
  // Every sample the summary counts is in the file, and the journal says how the run ended.
  const size_t summary = output.find("Summary: ");
  ASSERT_NE(summary, std::string::npos) << output;
  const size_t samples = std::stoul(output.substr(summary + 9));
  EXPECT_GT(samples, 5u);
  EXPECT_EQ(readCsv(csv).size(), samples + 3) << output;
  EXPECT_NE(readBytes(dir / "station.csv.journal").find("\"how\":\"signal\""), std::string::npos);
}

// An existing data file is replaced only when told so: without --append or --overwrite the run
// is refused with a message that names both, the exit status is 2, and the file is untouched.
TEST_F(HeadlessRun, AnExistingDataFileIsNeverReplacedUnasked) {
  struct Case {
    const char* kind;
    const char* choice;  // nullptr: neither --append nor --overwrite
    int status;
    bool kept;  // the earlier content is still there
  } cases[] = {{"--csv", nullptr, 2, true},        {"--xls", nullptr, 2, true},
               {"--csv", "--append", 0, true},     {"--xls", "--append", 0, true},
               {"--csv", "--overwrite", 0, false}, {"--xls", "--overwrite", 0, false}};
  for (const Case& c : cases) {
    const bool xls = std::string(c.kind) == "--xls";
    SCOPED_TRACE(std::string(c.kind) + " " + (c.choice ? c.choice : "(neither)"));
    const fs::path file = dir / (xls ? "kept.xls" : "kept.csv");
    fs::remove(file);
    std::vector<std::string> args = {"--simulate", "1",           "--period",   "50ms",
                                     "--length",   "0s",          "--channels", "2",
                                     c.kind,       file.string(), "--comment",  "earlier"};
    ASSERT_EQ(run(args), 0) << output;
    const std::string before = readBytes(file);
    args.back() = "later";
    if (c.choice) args.push_back(c.choice);
    EXPECT_EQ(run(args), c.status) << output;
    if (c.status != 0) {
      EXPECT_EQ(readBytes(file), before) << "untouched";
      EXPECT_NE(output.find(file.string() + ", exists"), std::string::npos) << output;
      EXPECT_NE(output.find("--append"), std::string::npos) << output;
      EXPECT_NE(output.find("--overwrite"), std::string::npos) << output;
    }
    const std::string after =
        xls ? LoadWorkbookFile(file.string()).cell(1, 3)->text : readCsv(file)[2][0];
    EXPECT_EQ(after, c.kept ? "earlier" : "later");
  }
  HeadlessOptions o;
  std::string error;
  EXPECT_FALSE(ParseHeadlessOptions({"--append", "--overwrite"}, o, error));
}

// A station restarted by its service manager: the name's date and time fields give each start
// a file of its own, in a folder made for it, with its journal beside it.
TEST_F(HeadlessRun, DateFieldsInTheNameStartANewFileEachTime) {
  const std::string pattern = (dir / "runs/%Y-%m/%Y-%m-%d_%H%M%S.csv").string();
  const std::vector<std::string> args = {"--simulate", "1", "--period", "50ms", "--length", "0s",
                                         "--channels", "2", "--csv",    pattern};
  ASSERT_EQ(run(args), 0) << output;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir / "runs"))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  const std::string name = files[0].filename().string();
  // yyyy-mm-dd_hhmmss.csv, in the folder yyyy-mm of the same date
  ASSERT_EQ(name.size(), 21u) << name;
  EXPECT_EQ(name.substr(17), ".csv");
  EXPECT_EQ(files[0].parent_path().filename().string(), name.substr(0, 7));
  EXPECT_EQ(files[1], fs::path(files[0].string() + ".journal"));
  EXPECT_EQ(readCsv(files[0])[0][0], "Vantrel Corp. CSV Data File");

  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions({"--csv", "run-%q.csv"}, o, error));
  EXPECT_EQ(run({"--simulate", "1", "--csv", (dir / "run-%q.csv").string()}), 2);
  EXPECT_NE(output.find("%Y %m %d %H %M %S"), std::string::npos) << output;
  EXPECT_NE(std::string(HeadlessHelp()).find("%Y"), std::string::npos);
}

// A name with no room for its journal (or a workbook's continuations) is refused before the run,
// with the limit in the message; the file system's own limit passes.
TEST_F(HeadlessRun, ANameTooLongForItsJournalIsRefusedBeforeTheRun) {
  struct Case {
    const char* kind;
    size_t length;  // of the file name
    bool refused;
  } cases[] = {{"--csv", 247, false},
               {"--csv", 248, true},
               {"--csv", 255, true},
               {"--xls", 244, false},
               {"--xls", 245, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.length));
    const std::string ext = std::string(c.kind) == "--xls" ? ".xls" : ".csv";
    const fs::path file = dir / (std::string(c.length - 4, 'n') + ext);
    const int status = run({"--simulate", "1", "--period", "50ms", "--length", "0s", "--channels",
                            "2", "--overwrite", c.kind, file.string()});
    if (c.refused) {
      EXPECT_EQ(status, 2) << output;
      EXPECT_NE(output.find("at most " + std::to_string(ext == ".xls" ? 244 : 247) + " bytes"),
                std::string::npos)
          << output;
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(status, 0) << output;
      EXPECT_TRUE(fs::exists(file.string() + ".journal"));
    }
  }
}

// A journal that cannot be written is told once; the run goes on (exit status 1, the data file
// whole) or stops, as --stop-on-write-failure says.
TEST_F(HeadlessRun, AFailedJournalIsToldOnceAndStopsTheRunOnlyWhenSoChosen) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "go on");
    const fs::path csv = dir / (stop ? "jstop.csv" : "jon.csv");
    std::vector<std::string> args = {"--simulate", "1",          "--period", "20ms",  "--length",
                                     "1s",         "--channels", "1,2",      "--csv", csv.string()};
    if (stop) args.push_back("--stop-on-write-failure");
    // From the journal's first entry after it was opened on (the data file's "created").
    io::FailCall(4, io::Fault::NoSpace, true, ".journal");
    const int status = run(args);
    io::ClearFaults();
    EXPECT_EQ(status, 1) << output;
    size_t told = 0;
    for (size_t at = output.find("Cannot write the run journal"); at != std::string::npos;
         at = output.find("Cannot write the run journal", at + 1))
      ++told;
    EXPECT_EQ(told, 1u) << output;
    const size_t at = output.find("Summary: ");
    ASSERT_NE(at, std::string::npos) << output;
    const int samples = std::stoi(output.substr(at + 9));
    const int written = static_cast<int>(readCsv(csv).size()) - 3;
    EXPECT_EQ(written, samples) << "the data file holds every sample";
    if (stop) {
      EXPECT_LE(samples, 3) << output;
    } else {
      EXPECT_GE(samples, 10) << output;
    }
  }
}

TEST_F(HeadlessRun, ProblemsAreReportedNotRun) {
  EXPECT_EQ(run({"--simulate", "0"}), 1);
  EXPECT_NE(output.find("no bridge device"), std::string::npos) << output;
  EXPECT_EQ(run({"--simulate", "1", "--wavelength", "777", "--length", "1s"}), 2);
  EXPECT_NE(output.find("no wavelength near 777"), std::string::npos) << output;
  EXPECT_EQ(run({"--simulate", "1", "--length", "1s", "--csv", (dir / "no/such/dir.csv").string()}),
            1);
  EXPECT_EQ(run({"--simulate", "1", "--length", "1s", "--xls", (dir / "no/such/dir.xls").string()}),
            1);
  EXPECT_NE(output.find("dir.xls"), std::string::npos) << output;
}

}  // namespace
}  // namespace zerin

namespace zerin {
namespace {

TEST_F(HeadlessRun, BulkCaptureThenExportOfTwoChannels) {
  const std::string bulk = (dir / "run.bin").string();
  const std::string csv = (dir / "export.csv").string();
  HeadlessBulkOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessBulkOptions(
      {"--headless", "--simulate", "1", "--bulk", "--bulk-file", bulk, "--length", "2s"}, o, error))
      << error;
  std::FILE* out = std::tmpfile();
  ASSERT_EQ(RunHeadlessBulk(o, out, out), 0);
  std::fclose(out);
  ASSERT_TRUE(fs::exists(bulk));
  EXPECT_EQ(fs::file_size(bulk) % 5001, 0u);
  EXPECT_GE(fs::file_size(bulk) / 5001, 3u);
  // The bulk file has its journal, made anew with it: one capture, ended by its test length.
  const std::string journal = readBytes(bulk + ".journal");
  EXPECT_EQ(journal.find("\"event\":\"journal\""), journal.rfind("\"event\":\"journal\""));
  EXPECT_NE(journal.find("\"mode\":\"bulk\""), std::string::npos) << journal;
  EXPECT_NE(journal.find("\"how\":\"test length\""), std::string::npos) << journal;

  HeadlessBulkOptions x;
  ASSERT_TRUE(ParseHeadlessBulkOptions({"--simulate", "1", "--export-bulk", bulk, "--csv", csv,
                                        "--channels", "1,3", "--rate", "43 Hz"},
                                       x, error))
      << error;
  out = std::tmpfile();
  ASSERT_EQ(RunHeadlessBulk(x, out, out), 0);
  std::fclose(out);
  const auto rows = readCsv(csv);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "Vantrel Corp. CSV Data File");
  EXPECT_EQ(rows[3], (std::vector<std::string>{"Time", "Wavelength", "CH1", "CH3"}));
  EXPECT_NEAR(std::stod(rows[4][2]), -10, 0.2);
  EXPECT_NEAR(std::stod(rows[4][3]), -12, 0.2);

  // The view of the same run: a row per bucket, the fidelity printed.
  const std::string viewCsv = (dir / "view.csv").string();
  HeadlessBulkOptions v;
  ASSERT_TRUE(ParseHeadlessBulkOptions({"--simulate", "1", "--bulk-view", bulk, "--csv", viewCsv,
                                        "--channels", "1,3", "--points", "20"},
                                       v, error))
      << error;
  EXPECT_EQ(v.points, 20);
  out = std::tmpfile();
  ASSERT_EQ(RunHeadlessBulk(v, out, out), 0);
  std::rewind(out);
  std::string printed;
  for (int ch; (ch = std::fgetc(out)) != EOF;) printed += static_cast<char>(ch);
  std::fclose(out);
  EXPECT_NE(printed.find("Average Data Fidelity: 100.000 %"), std::string::npos) << printed;
  const auto view = readCsv(viewCsv);
  ASSERT_GE(view.size(), 10u);
  EXPECT_EQ(view[0], (std::vector<std::string>{"Time", "CH1 min", "CH1 max", "CH1", "CH3 min",
                                               "CH3 max", "CH3"}));
  EXPECT_NEAR(std::stod(view[1][3]), -10, 0.2);
  EXPECT_NEAR(std::stod(view[1][6]), -12, 0.2);

  // Without a meter named, a view or export opens none: the capture's tables beside the file
  // convert as the meter did; without them nothing is written and the message says what is
  // missing.
  const std::string offline = (dir / "offline.csv").string();
  const std::vector<std::string> noMeter[] = {
      {"--bulk-view", bulk, "--csv", offline, "--channels", "1,3", "--points", "20"},
      {"--export-bulk", bulk, "--csv", offline, "--channels", "1,3", "--rate", "43 Hz"}};
  for (const std::vector<std::string>& args : noMeter) {
    SCOPED_TRACE(args[0]);
    fs::remove(offline);
    HeadlessBulkOptions n;
    ASSERT_TRUE(ParseHeadlessBulkOptions(args, n, error)) << error;
    out = std::tmpfile();
    ASSERT_EQ(RunHeadlessBulk(n, out, out), 0);
    std::fclose(out);
    if (args[0] == "--bulk-view") {
      EXPECT_EQ(readCsv(offline), view);
    } else {
      const auto exported = readCsv(offline);
      ASSERT_EQ(exported.size(), rows.size());
      for (size_t r = 3; r < rows.size(); ++r) EXPECT_EQ(exported[r], rows[r]) << r;
    }
  }
  fs::rename(bulk + ".meter", bulk + ".kept");
  for (const std::vector<std::string>& args : noMeter) {
    fs::remove(offline);
    HeadlessBulkOptions n;
    ASSERT_TRUE(ParseHeadlessBulkOptions(args, n, error)) << error;
    out = std::tmpfile();
    EXPECT_EQ(RunHeadlessBulk(n, out, out), 1);
    std::rewind(out);
    std::string said;
    for (int ch; (ch = std::fgetc(out)) != EOF;) said += static_cast<char>(ch);
    std::fclose(out);
    EXPECT_NE(said.find("run.bin.meter"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(offline));
  }

  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--bulk", "--export-bulk", bulk},
           {"--export-bulk", bulk},
           {"--bulk", "--channels", "30"},
           {"--bulk-view", bulk, "--export-bulk", bulk, "--csv", csv},
           {"--bulk-view", bulk, "--points", "0"},
           {"--bulk-view", bulk, "--points", "12x"}}) {
    HeadlessBulkOptions b;
    EXPECT_FALSE(ParseHeadlessBulkOptions(bad, b, error)) << bad[0];
  }
}

}  // namespace
}  // namespace zerin
