// The XLS data file of a live run, read back from disk through FreeXL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "measurement/acquisition.h"
#include "measurement/xls_record_sink.h"
#include "storage/workbook_reader.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;

class XlsSinkTest : public testing::SimRackTest {
 protected:
  void SetUp() override {
    auto config = simulatedRack(1)[0];
    for (auto& s : config.channelSignals) s.noiseDb = 0;
    addMeter(config);
    ASSERT_EQ(rack.OpenDevices({1, {0}}, [](const std::string&) {}),
              DeviceRack::OpenResult::Opened);
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = g == 1 || g == 3;
    map.Fill();
    dir = fs::temp_directory_path() / ("zerin-xls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sink.fileName = (dir / "run.xls").string();
    acq.record = &sink;
    sink.onError = [this](const std::string& e) { errors.push_back(e); };
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string text(const Workbook& w, int col, int row) {
    auto c = w.cell(col, row);
    return c && c->kind == CellKind::Text ? c->text : "";
  }
  static double number(const Workbook& w, int col, int row) {
    auto c = w.cell(col, row);
    return c && c->kind == CellKind::Number ? c->number : -999;
  }

  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  XlsRecordSink sink{rack, map};
  fs::path dir;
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
