// Bulk work without a window: a capture for a test length into a chosen file, and an export
// that writes what "Write to File" writes for the same window, rate and channels.
#include "bulk/bulk_headless.h"

#include "bulk/resampler.h"
#include "bulk_fixture.h"

namespace zerin {
namespace {

using testing::BulkTest;

class HeadlessBulkTest : public BulkTest {
 protected:
  void SetUp() override { openMeter(); }
};

TEST_F(HeadlessBulkTest, CaptureForATestLengthReportsBlocks) {
  std::vector<long long> reported;
  HeadlessCaptureOptions options;
  options.file = dir + "/run.bin";
  options.testLengthSeconds = 2;
  options.blocksWritten = [&](long long n) { reported.push_back(n); };
  const BulkCaptureSummary s = RunHeadlessCapture(rack, options);
  ASSERT_TRUE(s.captured);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 1);
  EXPECT_EQ(reported.back(), s.blocks);
  EXPECT_EQ(std::filesystem::file_size(options.file), (1 + s.blocks) * kBulkRecordBytes);
  EXPECT_GE(s.length.seconds, 2);
  EXPECT_EQ(sim().samplingSpeed(), 0);

  // Until stopped.
  int asked = 0;
  options.testLengthSeconds = -1;
  options.stopRequested = [&] { return ++asked == 4; };
  EXPECT_EQ(RunHeadlessCapture(rack, options).blocks, 4);
}

TEST_F(HeadlessBulkTest, ExportWritesWhatWriteToFileWrites) {
  const std::string run =
      writeBulkFile("run.bin", 200, 2.0, steady([](int c) { return -20.0 + 0.5 * c; }));
  HeadlessExportOptions options;
  options.bulkFile = run;
  options.csvFile = dir + "/headless.csv";
  options.start = "0:0:10";
  options.interval = "0:0:20";
  options.rate = "43 Hz";
  options.channels = {0, 2, 23};
  std::string error;
  const BulkExportResult r = RunHeadlessExport(rack, acq, options, error);
  ASSERT_TRUE(r.written) << error;
  EXPECT_GT(r.rows, 0);

  // The same window through the panel's operation.
  useFile(run, 200, 2.0);
  SelectRate(RateIndexOf("43 Hz"), session.upsamp, session.downsamp);
  TFiles csv;
  csv.sepChar = csv.regional.csvSeparator;
  BulkExport exporter(rack, acq, session, csv);
  BulkExportRequest request;
  request.fileName = dir + "/panel.csv";
  request.window = {0, 0, 10, 0, 0, 20};
  request.ticked[0] = request.ticked[2] = request.ticked[23] = true;
  ASSERT_TRUE(exporter.WriteToFile(request).written);
  // The title line carries the time of writing; everything after it must match.
  auto body = [](const std::string& text) { return text.substr(text.find("\r\n")); };
  EXPECT_EQ(body(readText(options.csvFile)), body(readText(request.fileName)));

  struct Bad {
    HeadlessExportOptions options;
    const char* error;
  };
  auto with = [&](auto change) {
    HeadlessExportOptions o = options;
    change(o);
    return o;
  };
  const Bad bad[] = {
      {with([](auto& o) { o.rate = "44 Hz"; }), "Not a rate of the rate selector: 44 Hz"},
      {with([](auto& o) { o.start = "1:x:0"; }), "Not a time (H:M:S): 1:x:0"},
      {with([](auto& o) { o.channels = {24}; }), "No such channel: 25"},
      {with([&](auto& o) { o.bulkFile = dir + "/none.bin"; }), "No such bulk file: "},
  };
  for (const Bad& b : bad) {
    std::string e;
    EXPECT_FALSE(RunHeadlessExport(rack, acq, b.options, e).written);
    EXPECT_EQ(e.rfind(b.error, 0), 0u) << e;
  }
}

}  // namespace
}  // namespace zerin
