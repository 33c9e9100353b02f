// The XLS data file of a live run, read back from disk through FreeXL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "run/xls_record_sink.h"
#include "storage/workbook_reader.h"
#include "storage/write_fault.h"
#include "two_channel_rack.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

class XlsSinkTest : public testing::TwoChannelRackTest {
 protected:
  void SetUp() override {
    openRack("zerin-xls");
    sink.fileName = (dir / "run.xls").string();
    acq.record = &sink;
    sink.onError = [this](const std::string& e) { errors.push_back(e); };
  }
  void TearDown() override {
    ClearWriteFault();
    fs::remove_all(dir);
  }

  // Sample rows of the workbook files in `dir` (rows with a time stamp): none lost, none twice.
  std::multiset<std::string> sampleStamps() const {
    static const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d)");
    std::multiset<std::string> stamps;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".xls") continue;
      const Workbook w = LoadWorkbookFile(entry.path().string());
      for (int r = 0; r <= w.lastRow(); ++r) {
        const std::string t = text(w, sink.place.blockCol + 2, r);
        if (std::regex_match(t, stamp)) stamps.insert(t + " " + text(w, 1, r));
      }
    }
    return stamps;
  }
  // One cycle a little later than the last, so that every sample has its own stamp.
  void cycle(int ms = 7) {
    clock.advanceMillis(ms);
    acq.AcquireOnce();
  }

  static std::string text(const Workbook& w, int col, int row) {
    auto c = w.cell(col, row);
    return c && c->kind == CellKind::Text ? c->text : "";
  }
  static double number(const Workbook& w, int col, int row) {
    auto c = w.cell(col, row);
    return c && c->kind == CellKind::Number ? c->number : -999;
  }

  XlsRecordSink sink{rack, map};
  std::vector<std::string> errors;
};

TEST_F(XlsSinkTest, ARunsBlockAndRowsReachTheDiskWithinASecondAndAtTheEnd) {
  sink.place.blockCol = 2;
  sink.Init(true);
  sink.BlockStart("bench 7", 0);
  acq.AcquireOnce();
  clock.advanceMillis(1500);
  acq.AcquireOnce();  // more than a second after the last save: written
  Workbook onDisk = LoadWorkbookFile(sink.fileName);
  EXPECT_EQ(text(onDisk, 3, 3), "bench 7");
  EXPECT_EQ(text(onDisk, 3, 4), "Date");
  EXPECT_EQ(text(onDisk, 2 + 5 + 1, 4), "CH2");
  EXPECT_EQ(text(onDisk, 2 + 5 + 3, 4), "CH4");
  EXPECT_FALSE(onDisk.cell(2 + 5 + 0, 4).has_value()) << "unticked slot 0 stays empty";
  EXPECT_NEAR(number(onDisk, 2 + 5 + 1, 7), -11, 0.05);
  EXPECT_NEAR(number(onDisk, 2 + 5 + 3, 7), -13, 0.05);

  acq.AcquireOnce();  // within the second: only in memory until the block ends
  EXPECT_TRUE(sink.dirty());
  sink.EndBlock(acq.sampleCount, true);
  EXPECT_FALSE(sink.dirty());
  onDisk = LoadWorkbookFile(sink.fileName);
  EXPECT_NEAR(number(onDisk, 2 + 5 + 1, 8), -11, 0.05);
  EXPECT_EQ(sink.place.blockRow, 3 + 3 + 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(XlsSinkTest, AFullSheetGoesOnInTheNextWorkbook) {
  sink.Init(true);
  sink.place.blockRow = 65530;
  sink.BlockStart("", 0);
  std::vector<std::string> next;
  sink.onNewFile = [&](const std::string& f) { next.push_back(f); };
  for (int i = 0; i < 6; ++i) acq.AcquireOnce();
  sink.Save();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(fs::path(next[0]).filename(), "run1.xls");
  const Workbook first = LoadWorkbookFile((dir / "run.xls").string());
  EXPECT_EQ(first.lastRow(), 65535);
  const Workbook second = LoadWorkbookFile(next[0]);
  EXPECT_EQ(text(second, 1, 4), "Date");
  EXPECT_NEAR(number(second, 5 + 1, 6), -11, 0.05);  // sample 3, the first of the new file
  EXPECT_NEAR(number(second, 5 + 1, 8), -11, 0.05);
  EXPECT_TRUE(errors.empty());
}

// Sheet after sheet fills: the next workbooks are numbered after the name the operator chose,
// also when the run continues a workbook it went on in, and every sample is in exactly one.
TEST_F(XlsSinkTest, FullSheetsGoOnInWorkbooksNumberedAfterTheChosenName) {
  sink.Init(true);
  sink.BlockStart("", 0);
  std::vector<std::string> next;
  sink.onNewFile = [&](const std::string& f) { next.push_back(fs::path(f).filename()); };
  for (int round = 0; round < 3; ++round) {
    cycle();
    if (round == 2) {  // a later START continues the workbook the sink went on in
      sink.Save();
      sink.Continue(acq.sampleCount);
    }
    sink.place.blockRow = 65600;  // the sheet is full at the next sample
    cycle();
    cycle();
  }
  sink.Save();
  EXPECT_EQ(next, (std::vector<std::string>{"run1.xls", "run2.xls", "run3.xls"}));
  EXPECT_EQ(sampleStamps().size(), static_cast<size_t>(acq.sampleCount));
  EXPECT_TRUE(errors.empty());
}

// The disk is full when the sheet fills: the full workbook is not given up, every row stays in
// memory, the operator hears of it once, and the run goes on into the next workbook as soon as
// the full one could be saved.
TEST_F(XlsSinkTest, AFailedSaveAtTheEndOfASheetKeepsEveryRowAndIsTriedAgain) {
  sink.Init(true);
  sink.place.blockRow = 65525;
  sink.BlockStart("", 0);
  for (int i = 0; i < 3; ++i) cycle();
  SetWriteFault(ENOSPC, 0);
  for (int i = 0; i < 12; ++i) cycle(300);
  EXPECT_EQ(errors.size(), 1u) << "told once";
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("No space left"), std::string::npos) << errors[0];
  EXPECT_GT(sink.waitingRows(), 0u);
  EXPECT_FALSE(fs::exists(dir / "run1.xls")) << "no next workbook before the full one is saved";
  ClearWriteFault();
  cycle(1200);
  sink.Save();
  EXPECT_EQ(sink.waitingRows(), 0u);
  EXPECT_TRUE(fs::exists(dir / "run1.xls"));
  EXPECT_EQ(sampleStamps().size(), static_cast<size_t>(acq.sampleCount));
  EXPECT_EQ(errors.size(), 1u);
}

// A numbered name the file system refuses (too long): reported, never thrown out of the sink,
// and the rows stay in memory.
TEST_F(XlsSinkTest, NoFileSystemFailureLeavesTheSinkAsAnException) {
  sink.fileName = (dir / (std::string(251, 'n') + ".xls")).string();
  sink.Init(true);
  sink.place.blockRow = 65530;
  sink.BlockStart("", 0);
  for (int i = 0; i < 8; ++i) EXPECT_NO_THROW(cycle(400));
  EXPECT_NO_THROW(sink.Save());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(sink.waitingRows() + 3, static_cast<size_t>(acq.sampleCount));
}

// The CSV file on a full disk: records wait in memory, in order, and go out whole once there is
// room; the operator is told once.
TEST_F(XlsSinkTest, CsvRecordsThatCannotBeWrittenWaitAndGoOutInOrder) {
  const std::string file = (dir / "run.csv").string();
  CsvRecordSink csv(file, rack, map);
  std::vector<std::string> csvErrors;
  csv.onError = [&](const std::string& e) { csvErrors.push_back(e); };
  csv.Restart();
  csv.WriteColumnTitles("");
  acq.record = &csv;
  cycle();
  SetWriteFault(ENOSPC, 20);  // part of the next record fits: it must not stay
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(csv.waitingRecords(), 5u);
  EXPECT_EQ(csvErrors.size(), 1u);
  ClearWriteFault();
  cycle();
  EXPECT_EQ(csv.waitingRecords(), 0u);
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::vector<std::string> stamps;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.back(), '\r');
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    if (line.rfind("Date", 0) == 0 || line.rfind("Vantrel", 0) == 0) continue;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
    stamps.push_back(line.substr(first + 1, second - first - 1));
  }
  EXPECT_EQ(stamps.size(), 7u);
  EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << "in the order taken";
  EXPECT_EQ(std::set<std::string>(stamps.begin(), stamps.end()).size(), 7u);
}

TEST_F(XlsSinkTest, SlotsBeyondTheLastColumnAreRefusedWithTheChannelsThatFit) {
  std::string message;
  EXPECT_TRUE(sink.ColumnsFit(message));
  sink.place.blockCol = 248;
  EXPECT_FALSE(sink.ColumnsFit(message));
  EXPECT_NE(message.find("only channels CH1 to CH3 fit, but CH4 is ticked"), std::string::npos)
      << message;
}

TEST_F(XlsSinkTest, NoFileNameWritesNowhereAndAnUnwritableFileIsReported) {
  sink.fileName.clear();
  acq.AcquireOnce();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(fs::is_empty(dir));
  sink.fileName = (dir / "missing-folder" / "x.xls").string();
  EXPECT_THROW(sink.Init(true), std::exception);
}

}  // namespace
}  // namespace zerin
