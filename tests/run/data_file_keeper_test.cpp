// The data file keeper without a window: the file of a run of each kind, started afresh or
// continued, timed or continuous, read back from a folder of its own; a write failure told
// before the run began that still stops the run when so chosen; records that waited in memory
// written at the run's end.
#include "run/data_file_keeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_controller.h"
#include "storage/csv_layout.h"
#include "storage/csv_reader.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/write_fault.h"
#include "two_channel_rack.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

// The data-file events a journal is told.
struct FileEvents final : JournalEvents {
  void runStarted(const JournalRunStart&) override {}
  void runEnded(int, const std::string&) override {}
  void references(const std::vector<JournalReference>&) override {}
  void dataFile(const std::string& what, const std::string&, const std::string&) override {
    whats.push_back(what);
  }
  void meterFault(int, const std::string&) override {}
  void standIn(int, int) override {}
  void sampleDone(int) override {}
  std::vector<std::string> whats;
};

class DataFileKeeperTest : public testing::TwoChannelRackTest {
 protected:
  void SetUp() override {
    openRack("zerin-keeper");
    keeper.SetJournal(&events);
    keeper.onFailure = [this](const std::string& text) { told.push_back(text); };
  }
  void TearDown() override {
    ClearWriteFault();
    fs::remove_all(dir);
  }

  // A run as a program run without questions takes it: numbering from 0, `samples` cycles.
  void run(DataFileKind kind, const fs::path& file, bool append, const std::string& comment,
           bool continuous, int samples) {
    acq.sampleCount = 0;
    keeper.SetKind(kind);
    keeper.SetName(file.string());
    ASSERT_TRUE(keeper.OpenForRun(append, comment, continuous));
    for (int i = 0; i < samples; ++i) {
      clock.advanceMillis(7);
      acq.record = keeper.CycleSink();
      acq.AcquireOnce();
    }
    keeper.EndRun(false);
  }

  static std::vector<testing::CsvRow> csvRows(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return testing::readCsv(s.str(), ',').rows;
  }
  static std::string text(const Workbook& w, int col, int row) {
    const auto c = w.cell(col, row);
    return c && c->kind == CellKind::Text ? c->text : "";
  }

  DataFileKeeper keeper{rack, map, acq};
  FileEvents events;
  std::vector<std::string> told;
};

// kind x file there or not x --append or not x timed or continuous: a continued file keeps what
// it had and gets the run below it; any other starts afresh. A timed run writes the reference
// record and its column titles; a continuous one no reference record, and titles only into a
// file without them.
TEST_F(DataFileKeeperTest, EveryKindStartsAfreshOrContinuesAsATimedOrContinuousRunWrites) {
  int n = 0;
  for (const DataFileKind kind : {DataFileKind::Csv, DataFileKind::Xls})
    for (const bool existing : {false, true})
      for (const bool append : {false, true})
        for (const bool continuous : {false, true}) {
          const bool csv = kind == DataFileKind::Csv;
          const bool continued = existing && append;
          const fs::path file = dir / ("f" + std::to_string(n++) + (csv ? ".csv" : ".xls"));
          SCOPED_TRACE(file.filename().string() + (existing ? " existing" : "") +
                       (append ? " append" : "") + (continuous ? " continuous" : " timed"));
          if (existing) run(kind, file, false, "first", false, 1);
          events.whats.clear();
          run(kind, file, append, "second", continuous, 2);
          EXPECT_EQ(events.whats.front(), continued  ? "appended"
                                          : existing ? "restarted"
                                                     : "created");
          EXPECT_TRUE(told.empty()) << told.front();
          if (csv) {
            int banners = 0, references = 0, titles = 0, firstTitles = 0, samples = 0;
            for (const auto& r : csvRows(file)) {
              banners += r[0] == kCsvTitleText;
              references += r.size() > 1 && r[1] == "Reference";
              titles += r[0] == "second" && r[1] == "Date";
              firstTitles += r[0] == "first";
              samples += r.size() == 6 && r[1].size() == 12 && r[1][2] == ':';
            }
            EXPECT_EQ(banners, 1);
            EXPECT_EQ(firstTitles, continued ? 1 : 0);
            EXPECT_EQ(samples, continued ? 3 : 2);
            EXPECT_EQ(references, (continued ? 1 : 0) + (continuous ? 0 : 1));
            EXPECT_EQ(titles, continuous && continued ? 0 : 1);
          } else {
            const Workbook book = LoadWorkbookFile(file.string());
            const int block = continued ? 7 : 3;  // below the first run's block of one sample
            EXPECT_EQ(text(book, 1, 3), continued ? "first" : "second");
            EXPECT_EQ(text(book, 1, block), "second");
            EXPECT_EQ(text(book, 1, block + 1), "Date");
            EXPECT_EQ(text(book, 6, block + 1), "CH2");
            EXPECT_EQ(book.lastRow(), block + 3 + 1);
            EXPECT_NEAR(book.cell(6, block + 4)->number, -11, 0.05);
          }
        }
}

// The column titles cannot be written (a full disk) before the run goes: told then, not again
// for the same failure of the first sample, and yet the run stops on it as chosen.
TEST_F(DataFileKeeperTest, AFailureToldBeforeTheRunStillStopsItWhenSoChosen) {
  RunHooks hooks;
  RunController controller(acq, rack, hooks);
  int stops = 0;
  keeper.run = &controller;
  keeper.stopOnWriteFailure = true;
  keeper.onStopRun = [&]() {
    ++stops;
    controller.Stop();
  };
  keeper.SetKind(DataFileKind::Csv);
  keeper.SetName((dir / "full.csv").string());
  keeper.RunStarts();
  ASSERT_TRUE(keeper.OpenCsv(false));
  SetWriteFault(ENOSPC, 0);
  keeper.WriteTimedHeader("", false);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(stops, 0) << "no run goes yet";

  acq.beforeCycle = [this]() { acq.record = keeper.CycleSink(); };
  controller.StartRun();
  EXPECT_EQ(told.size(), 1u) << "the same failure is not told twice";
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(keeper.stoppedRun());
  EXPECT_FALSE(controller.going());
  EXPECT_EQ(acq.sampleCount, 1) << "the cycle in progress wrote its sample first";
}

// Records that could not be written (a full disk) wait in memory; once the disk takes them again
// the end of the run writes them, rather than leaving them to a next sample that may never come.
TEST_F(DataFileKeeperTest, RecordsWaitingAtTheEndOfARunAreWrittenThen) {
  const fs::path file = dir / "late.csv";
  keeper.SetKind(DataFileKind::Csv);
  keeper.SetName(file.string());
  ASSERT_TRUE(keeper.OpenForRun(false, "", false));
  SetWriteFault(ENOSPC, 0);
  for (int i = 0; i < 2; ++i) {
    acq.record = keeper.CycleSink();
    acq.AcquireOnce();
  }
  ClearWriteFault();
  ASSERT_EQ(told.size(), 1u);
  keeper.EndRun(false);
  int samples = 0;
  for (const auto& r : csvRows(file)) samples += r.size() == 6 && r[1].size() == 12;
  EXPECT_EQ(samples, 2);
  EXPECT_EQ(keeper.csv()->waitingRecords(), 0u);
  EXPECT_TRUE(keeper.anyFailed());
}

}  // namespace
}  // namespace zerin
