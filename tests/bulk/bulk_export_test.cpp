// "Write to File": the lines of an export read back by a plain CSV reader.
#include "bulk/bulk_export.h"

#include <QLocale>
#include <filesystem>

#include "bulk/resampler.h"
#include "bulk_fixture.h"
#include "storage/csv_reader.h"

namespace zerin {
namespace {

using testing::BulkTest;
using testing::CsvRow;
using testing::readCsv;

struct JobLog final : BulkJobHooks {
  void showDataFileSheet() override { ++dataFileSheet; }
  int dataFileSheet = 0;
};

class ExportTest : public BulkTest {
 protected:
  void SetUp() override {
    openMeter();
    csv.sepChar = ',';
    exporter.hooks = &log;
    request.fileName = dir + "/export.csv";
  }
  // An 85-scans-a-second run: 1000 blocks over 9.8 minutes, channel c at -10 - c dBm.
  void steadyRun() {
    useFile(writeBulkFile("run.bin", 1000, 9.8, steady([](int c) { return -10.0 - c; })), 1000,
            9.8);
  }
  void tick(std::initializer_list<int> channels) {
    request.ticked = {};
    for (int c : channels) request.ticked[c] = true;
  }
  std::vector<CsvRow> lines(char separator = ',') {
    const auto table = readCsv(readText(request.fileName), separator);
    EXPECT_TRUE(table.wellFormed);
    return table.rows;
  }

  TFiles csv;
  JobLog log;
  BulkExport exporter{rack, acq, session, csv};
  BulkExportRequest request;
};

TEST_F(ExportTest, TwoTickedChannelsGiveTwoFieldsAfterTheWavelength) {
  steadyRun();
  tick({0, 2});  // channels 1 and 3
  opm().calTable[opm().chBuffer[0].waveIndex][0].refPower = -3.25;
  request.comment = "fibre A";
  request.window = {0, 0, 0, 0, 0, 10};
  const BulkExportResult r = exporter.WriteToFile(request);
  ASSERT_TRUE(r.written);
  EXPECT_EQ(acq.sampleCount, 0);

  const auto rows = lines();
  ASSERT_EQ(rows.size(), 4u + 850u);  // title line, three header lines, 17 records of 50 scans
  EXPECT_EQ(rows[0][0], "Vantrel Corp. CSV Data File");
  EXPECT_EQ(rows[1], (CsvRow{"fibre A", "10:00:00.000"}));
  EXPECT_EQ(rows[2], (CsvRow{"Reference", "1550", " -3.2500", "  0.0000"}));
  EXPECT_EQ(rows[3], (CsvRow{"Time", "Wavelength", "CH1", "CH3"}));
  EXPECT_EQ(r.rows, 850);
  EXPECT_EQ(r.values, 1700);
  for (size_t i = 4; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << i;
    ASSERT_EQ(rows[i][1], "1550");
    ASSERT_NEAR(std::stod(rows[i][2]), -10, 0.01);
    ASSERT_NEAR(std::stod(rows[i][3]), -12, 0.01);
  }
  // Times in steps of one scan at the run's rate (about 85 a second).
  EXPECT_EQ(rows[4][0], "0.000");
  EXPECT_EQ(rows[5][0], "0.012");
  EXPECT_EQ(rows[6][0], "0.024");
  EXPECT_NEAR(std::stod(rows.back()[0]), 849 * 9.8 * 60 / 50000, 0.0005);
}

TEST_F(ExportTest, ReducedRateWritesTheMeanOfPairs) {
  const auto low = sampleFor(1, -30);
  const auto high = sampleFor(1, -20);
  useFile(writeBulkFile("alt.bin", 20, 0.2,
                        [&](uint8_t* b, long long) {
                          for (int s = 0; s < 50; ++s) putSample(b, s, 1, s % 2 ? high : low);
                        }),
          20, 0.2);
  tick({1});
  request.window = {0, 0, 0, 0, 0, 13};  // the last record is stamped at 12 s
  SelectRate(RateIndexOf("43 Hz"), session.upsamp, session.downsamp);
  exporter.WriteToFile(request);
  const auto rows = lines();
  ASSERT_EQ(rows.size(), 4u + 500u);                  // every second of 1000 scans
  EXPECT_EQ(rows[1], (CsvRow{"10:00:00.000"}));       // an empty comment leaves the stamp alone
  EXPECT_NEAR(std::stod(rows[4][1 + 1]), -30, 0.01);  // the first scan alone
  EXPECT_NEAR(std::stod(rows[5][2]), -25, 0.01);      // then the mean of two
  // Rows fall on every second scan: their times advance by two scan periods (T = 0.012 s).
  EXPECT_EQ(rows[4][0], "0.000");
  EXPECT_EQ(rows[5][0], "0.024");
  EXPECT_EQ(rows[6][0], "0.048");
}

TEST_F(ExportTest, InvalidReadingsRepeatTheLastValueWithoutCounting) {
  const auto good = sampleFor(0, -17);
  useFile(writeBulkFile("gaps.bin", 2, 0.05,
                        [&](uint8_t* b, long long) {
                          for (int s = 0; s < 50; ++s)
                            putSample(b, s, 0, s == 3 ? std::array<uint8_t, 3>{0, 0, 0xFF} : good);
                        }),
          2, 0.05);
  tick({0});
  request.window = {0, 0, 0, 0, 0, 3};
  exporter.WriteToFile(request);
  const auto rows = lines();
  ASSERT_GT(rows.size(), 8u);
  EXPECT_EQ(rows[7][2], rows[6][2]);
  EXPECT_EQ(acq.stats[0].nanCount, 0);
}

TEST_F(ExportTest, AWindowAfterTheLastRecordWritesTheHeaderLinesOnly) {
  steadyRun();
  tick({0});
  request.window = {1, 0, 0, 0, 0, 10};
  const BulkExportResult r = exporter.WriteToFile(request);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(lines().size(), 4u);
}

TEST_F(ExportTest, RefusedWithoutACsvFile) {
  steadyRun();
  request.csvSelected = false;
  const BulkExportResult r = exporter.WriteToFile(request);
  EXPECT_FALSE(r.written);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, "Please Select File Path First");
  EXPECT_EQ(log.dataFileSheet, 1);
  EXPECT_FALSE(std::filesystem::exists(request.fileName));
  EXPECT_FALSE(session.jobRunning);
}

TEST_F(ExportTest, AppendKeepsTheFileAndRegionalFormatsApply) {
  steadyRun();
  tick({4});
  {
    std::ofstream earlier(request.fileName, std::ios::binary);
    earlier << "earlier line\r\n";
  }
  request.append = true;
  request.window = {0, 0, 0, 0, 0, 1};
  csv.regional = regionalFormatsFor(QLocale(QLocale::German, QLocale::Germany));
  csv.sepChar = csv.regional.csvSeparator;
  exporter.WriteToFile(request);
  const auto rows = lines(';');
  ASSERT_GT(rows.size(), 5u);
  EXPECT_EQ(rows[0], (CsvRow{"earlier line"}));
  EXPECT_EQ(rows[2], (CsvRow{"Reference", "1550", "  0,0000"}));
  EXPECT_EQ(rows[5][0], "0,012");
  std::string value = rows[5][2];
  ASSERT_NE(value.find(','), std::string::npos);
  value[value.find(',')] = '.';
  EXPECT_NEAR(std::stod(value), -14, 0.01);
}

TEST_F(ExportTest, AFailedWriteIsReported) {
  steadyRun();
  tick({0});
  request.fileName = "/dev/full";
  request.append = true;
  request.window = {0, 1, 0, 0, 1, 0};
  const BulkExportResult r = exporter.WriteToFile(request);
  EXPECT_FALSE(r.written);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text.rfind("Cannot write the file /dev/full: ", 0), 0u);
}

}  // namespace
}  // namespace zerin
