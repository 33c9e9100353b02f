// The bulk capture: the pass loop with the simulated meter through the real link and driver,
// the bulk file it writes, the test length across midnight, short transfers and file failures,
// and the min/max index it writes as it goes.
#include "bulk/bulk_capture.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bulk/bulk_index.h"
#include "bulk/bulk_store.h"
#include "bulk/meter_tables.h"
#include "bulk_fixture.h"

namespace zerin {
namespace {

using testing::BulkTest;

// Records what the window would show, and stops the capture where a test says.
struct Hooks final : BulkCaptureHooks {
  void hideAnalysisPanel() override { events.push_back("hide panel"); }
  void countText(const std::string& t) override { counts.push_back(t); }
  void timeLeft(const std::string& t) override { left.push_back(t); }
  void endedByTestLength() override { events.push_back("ended"); }
  void progressBar(bool visible, int position) override {
    if (visible) positions.push_back(position);
    barVisible = visible;
  }
  void blockWritten(long long blocks) override {
    this->blocks = blocks;
    if (onBlock) onBlock(blocks);
    if (blocks >= stopAfter) capture->acquisitionStop = true;
  }
  void captured(const BulkCaptureSummary& s) override {
    events.push_back("captured");
    summary = s;
  }
  BulkAcquisition* capture = nullptr;
  long long stopAfter = 1'000'000;
  std::function<void(long long)> onBlock;
  std::vector<std::string> events, counts, left;
  std::vector<int> positions;
  bool barVisible = false;
  long long blocks = 0;
  BulkCaptureSummary summary;
};

class CaptureTest : public BulkTest {
 protected:
  void SetUp() override {
    openMeter();
    capture.targetFile = "";
    hooks.capture = &capture;
  }
  BulkCaptureSummary run() { return capture.Run(CaptureMode::Bulk); }
  std::string file() const { return session.tempBulkPath(); }
  std::vector<uint8_t> record(long long i) {
    std::vector<uint8_t> r(kBulkRecordBytes);
    std::ifstream in(file(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(i * kBulkRecordBytes));
    in.read(reinterpret_cast<char*>(r.data()), kBulkRecordBytes);
    EXPECT_TRUE(in) << "record " << i;
    return r;
  }
  // The index beside the captured file is the one built afterwards from the file itself.
  void expectIndexOfTheFile() {
    const std::string idx = BulkIndexPath(file());
    ASSERT_TRUE(std::filesystem::exists(idx));
    BulkIndex index;
    ASSERT_TRUE(index.open(file()));
    EXPECT_EQ(index.blocks(), capture.passCount() - (blockWriteFailed ? 1 : 0));
    const std::string made = readText(idx);
    std::filesystem::remove(idx);
    ASSERT_TRUE(BuildBulkIndex(file()).written);
    EXPECT_TRUE(readText(idx) == made);
  }
  // Nothing but the bulk file, its journal and its meter's tables in the folder: no index, no
  // part of one.
  void expectNoIndex() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tempbulk.bin", "tempbulk.bin.journal",
                                               "tempbulk.bin.meter"}));
    BulkIndex index;
    EXPECT_FALSE(index.open(file()));
  }
  // The speed codes the meter received (0x48 0x0A code).
  std::vector<int> speedCodes() {
    std::vector<int> codes;
    const auto& r = sim().received;
    for (size_t i = 0; i + 2 < r.size(); ++i)
      if (r[i] == 0x48 && r[i + 1] == 0x0A) codes.push_back(r[i + 2]);
    return codes;
  }

  Hooks hooks;
  BulkAcquisition capture{rack, session, hooks};
  bool blockWriteFailed = false;
};

TEST_F(CaptureTest, StoppedInItsFirstPassHoldsOneBlockOfOneSecond) {
  sim().clearLog();
  hooks.stopAfter = 1;  // STOP pressed while the first block is fetched
  const BulkCaptureSummary s = run();

  EXPECT_EQ(capture.passCount(), 1);
  EXPECT_TRUE(s.captured);
  EXPECT_EQ(std::filesystem::file_size(file()), 2 * kBulkRecordBytes);
  EXPECT_EQ(hooks.counts, (std::vector<std::string>{"In Progress", "50"}));
  EXPECT_EQ(s.totalCountText, "Count : 50");
  EXPECT_EQ(s.lengthText, "Test Length : 0:0:1");  // a length of 0 counts as one second
  EXPECT_DOUBLE_EQ(s.bucket, 3.0);
  EXPECT_DOUBLE_EQ(session.bucket, 3.0);
  EXPECT_EQ(session.bulkFile, file());
  EXPECT_FALSE(session.bulksaved);
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"hide panel", "captured"}));
  EXPECT_FALSE(hooks.barVisible);
  EXPECT_EQ(speedCodes(), (std::vector<int>{4, 0}));
  EXPECT_EQ(sim().samplingSpeed(), 0);

  // Header: 0:0:1 and one block, over the first data record's bytes.
  const auto header = record(0);
  const auto data = record(1);
  EXPECT_EQ((std::vector<int>{header[0], header[1], header[2], header[3], header[4]}),
            (std::vector<int>{0, 0, 1, 1, 0}));
  EXPECT_TRUE(std::equal(header.begin() + 5, header.end(), data.begin() + 5));
  // The block as the meter sent it, stamped with the time read before the request.
  uint16_t adc = 0;
  uint8_t gain = 0;
  sim().reading(7, adc, gain);
  const size_t at = bulkSampleOffset(49, 7);
  EXPECT_EQ(data[at] | data[at + 1] << 8, adc);
  EXPECT_EQ(data[at + 2], gain);
  EXPECT_EQ(ReadStamp(data.data()).hour, 12);  // the fake clock starts at 12:00 on 2026-01-01
}

TEST_F(CaptureTest, ThreeHundredBlocksAreCountedInTheHeader) {
  hooks.stopAfter = 300;
  const BulkCaptureSummary s = run();
  EXPECT_EQ(s.blocks, 300);
  EXPECT_EQ(s.totalCountText, "Count : 15000");
  EXPECT_EQ(hooks.counts.back(), "15000");
  const auto header = record(0);
  EXPECT_EQ(header[3], 0x2C);
  EXPECT_EQ(header[4], 0x01);
  EXPECT_EQ(std::filesystem::file_size(file()), 301 * kBulkRecordBytes);
  // Without a test length there is no share to show: the bar only says the capture is busy.
  ASSERT_FALSE(hooks.positions.empty());
  EXPECT_TRUE(
      std::all_of(hooks.positions.begin(), hooks.positions.end(), [](int p) { return p == -1; }));
  // Stamps never go back; the header holds the time between the first and the last stamp.
  double last = 0;
  for (long long i = 1; i <= 300; ++i) {
    const double t = ReadStamp(record(i).data()).seconds();
    EXPECT_GE(t, last);
    last = t;
  }
  const double length =
      ReadStamp(record(300).data()).minutes() - ReadStamp(record(1).data()).minutes();
  EXPECT_EQ(HmsText({header[0], header[1], header[2]}), HmsText(SplitMinutes(length)));
  EXPECT_NEAR(s.bucket, 50.0 * 300 / (length * 1000), 1e-12);
}

TEST_F(CaptureTest, TheTestLengthEndsTheCaptureAcrossMidnight) {
  clock.setLocal({2026, 3, 14, 23, 59, 58, 500});
  capture.testLength = true;
  capture.testLengthSeconds = 4;
  const BulkCaptureSummary s = run();

  EXPECT_EQ(hooks.events, (std::vector<std::string>{"hide panel", "ended", "captured"}));
  EXPECT_EQ(hooks.left.back(), "");  // cleared when the test length is over
  // Ends at the first pass past 00:00:02 (23:59:58 + 4 s), not 24 hours later.
  const LocalDateTime now = clock.localNow();
  EXPECT_EQ(now.hour, 0);
  EXPECT_LT(now.minute * 60 + now.second, 5);
  // Hours after midnight are stored as 24 and on; the length is measured across midnight.
  const BulkStamp first = ReadStamp(record(1).data());
  const BulkStamp lastStamp = ReadStamp(record(s.blocks).data());
  EXPECT_EQ(first.hour, 23);
  EXPECT_EQ(lastStamp.hour, 24);
  EXPECT_EQ(lastStamp.minute, 0);
  EXPECT_EQ(s.length.hours, 0);
  EXPECT_EQ(s.length.minutes, 0);
  EXPECT_GE(s.length.seconds, 4);
  EXPECT_LE(s.length.seconds, 5);
}

TEST_F(CaptureTest, TimeLeftShowsMinutesAndSecondsWithTwoDigits) {
  capture.testLength = true;
  capture.testLengthSeconds = 3606;  // the speed command's pause takes the first second
  hooks.stopAfter = 1;
  run();
  ASSERT_FALSE(hooks.left.empty());
  EXPECT_EQ(hooks.left.front(), "1:00:05");
}

TEST_F(CaptureTest, MissingSamplesOfShortAndFailedTransfersAreMarkedInvalid) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    size_t validBytes;  // bytes of whole samples that arrived
  };
  const Case cases[] = {
      {"short reply of 100 bytes",
       [this] {
         sim().faults.commands = {0x02};
         sim().faults.shortReplyBytes = 100;
       },
       72},  // the driver takes whole scans only
      {"no reply",
       [this] {
         sim().faults.commands = {0x02};
         sim().faults.noReply = true;
       },
       0},
      {"failed read", [this] { bridge.device(0).failReads = 1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim().faults = {};
    hooks.stopAfter = 2;
    hooks.onBlock = [&](long long blocks) {
      if (blocks == 1) c.spoil();
    };
    ASSERT_TRUE(run().captured);
    const auto good = record(1);
    const auto spoilt = record(2);
    for (size_t at = 0; at < kBulkBlockBytes; at += 3) {
      if (at < c.validBytes) {
        ASSERT_NE(spoilt[at + 2], kMissingSampleGain) << at;
      } else {
        // Not the bytes of the block before: ADC 0 on a gain no conversion accepts.
        ASSERT_EQ(spoilt[at], 0) << at;
        ASSERT_EQ(spoilt[at + 1], 0) << at;
        ASSERT_EQ(spoilt[at + 2], kMissingSampleGain) << at;
      }
    }
    EXPECT_NE(good[2], kMissingSampleGain);
    EXPECT_TRUE(ReadStamp(spoilt.data()).plausible());  // the stamp is always fresh
    bridge.device(0).failReads = 0;
  }
}

TEST_F(CaptureTest, SetSamplingSpeedReachesTheFirstMeter) {
  addMeter(quietMeter());  // a second meter behind the link, addressed last
  openDevice(1);
  sim().clearLog();
  EXPECT_TRUE(SendSamplingSpeed(rack, 7));
  EXPECT_EQ(sim().samplingSpeed(), 7);
  EXPECT_EQ(bridge.meter(1).samplingSpeed(), 0);
  EXPECT_FALSE(SendSamplingSpeed(rack, 10));
  EXPECT_EQ(speedCodes(), std::vector<int>{7});
}

// A failure of the bulk file ends the capture with a message; the meter goes back to speed 0
// and what was written stays.
TEST_F(CaptureTest, AFileThatCannotBeCreatedStopsBeforeTheMeterIsSwitched) {
  session.bulkFile = "earlier.bin";
  capture.targetFile = dir + "/no such folder/tempbulk.bin";
  sim().clearLog();
  const BulkCaptureSummary s = run();
  EXPECT_FALSE(s.captured);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text.rfind("Cannot create the bulk file " + capture.targetFile, 0),
            0u);
  EXPECT_EQ(speedCodes(), std::vector<int>{});
  EXPECT_EQ(capture.passCount(), 0);
  EXPECT_EQ(session.bulkFile, "earlier.bin");
  EXPECT_TRUE(session.bulksaved);
}

// The meter's tables beside the bulk file that cannot be written are told (a view without a
// meter would need them); the capture itself goes on.
TEST_F(CaptureTest, MeterTablesThatCannotBeWrittenAreToldAndTheCaptureGoesOn) {
  std::filesystem::create_directories(MeterTablesPath(file()) + "/in the way");
  hooks.stopAfter = 2;
  const BulkCaptureSummary s = run();
  EXPECT_TRUE(s.captured) << s.error;
  size_t told = 0;
  for (const auto& a : prompts.asked)
    told += a.text.find(MeterTablesPath(file())) != std::string::npos;
  EXPECT_EQ(told, 1u);
}

TEST_F(CaptureTest, AFailedWriteKeepsTheBlocksWrittenWithTheirHeader) {
  // Files may not grow past three records and a bit: the third data record fails.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{}, kept{};
  getrlimit(RLIMIT_FSIZE, &kept);
  limit = kept;
  limit.rlim_cur = 3 * kBulkRecordBytes + 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  sim().clearLog();
  const BulkCaptureSummary s = run();
  setrlimit(RLIMIT_FSIZE, &kept);
  sigaction(SIGXFSZ, &before, nullptr);

  EXPECT_EQ(capture.passCount(), 3);
  EXPECT_EQ(s.blocks, 2);
  EXPECT_TRUE(s.captured);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].text.find("The capture was stopped after 2 blocks."),
            std::string::npos);
  EXPECT_EQ(speedCodes(), (std::vector<int>{4, 0}));
  EXPECT_EQ(std::filesystem::file_size(file()), 3 * kBulkRecordBytes);
  EXPECT_EQ(ReadHeader(record(0).data()).blockCount, 2);
  EXPECT_EQ(s.totalCountText, "Count : 100");
  // The index holds the two blocks the file kept, not the one cut short.
  blockWriteFailed = true;
  expectIndexOfTheFile();
}

// However the capture ends, the index it wrote block by block is the one the finished file
// gives when it is read afterwards: missing samples, a part node at every level, one block.
TEST_F(CaptureTest, TheIndexWrittenWhileCapturingIsTheOneTheFileGives) {
  struct Case {
    const char* name;
    long long stopAfter;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"stopped in its first pass", 1, [] {}},
      {"stopped after a level-1 node and one block", 17, [] {}},
      {"stopped after 300 blocks", 300, [] {}},
      {"ended by the test length", 1'000'000,
       [this] {
         capture.testLength = true;
         capture.testLengthSeconds = 2;
       }},
      {"the meter unplugged from the 20th block on", 40,
       [this] {
         hooks.onBlock = [this](long long blocks) {
           if (blocks == 19) bridge.unplug(0);
         };
       }},
      {"short replies from the 3rd block on", 5,
       [this] {
         hooks.onBlock = [this](long long blocks) {
           if (blocks != 2) return;
           sim().faults.commands = {0x02};
           sim().faults.shortReplyBytes = 1000;
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.stopAfter = c.stopAfter;
    hooks.onBlock = nullptr;
    c.setUp();
    ASSERT_TRUE(run().captured);
    capture.testLength = false;
    sim().faults = {};
    expectIndexOfTheFile();
    if (c.stopAfter == 40) {
      // Every sample after the meter was lost is missing, and counted so from the index.
      BulkIndex index;
      ASSERT_TRUE(index.open(file()));
      ChannelSummary s;
      ASSERT_EQ(index.summary(index.levels() - 1, 0, 5, s), BulkIndex::Entry::Ok);
      EXPECT_EQ(s.invalid, (40u - 19u) * kScansPerBlock);
      bridge.plugBack(0);
      rack.CloseAll();
      openMeter();
    }
  }
}

// The index of a file's earlier content goes when a capture makes the file anew; a capture that
// gets no header leaves no index; an earlier run's index put back beside the file is not taken
// for it, and a load builds the right one.
TEST_F(CaptureTest, NoIndexDescribesAnotherContentOfTheFile) {
  hooks.stopAfter = 5;
  ASSERT_TRUE(run().captured);
  const std::string idx = BulkIndexPath(file());
  const std::string earlier = readText(idx);

  bool indexDuringCapture = true;
  hooks.stopAfter = 3;
  hooks.onBlock = [&](long long blocks) {
    if (blocks == 1) indexDuringCapture = std::filesystem::exists(idx);
    if (blocks == 2) std::filesystem::rename(file(), dir + "/moved.bin");
  };
  EXPECT_FALSE(run().captured);  // the header could not be written
  EXPECT_FALSE(indexDuringCapture);
  std::filesystem::rename(dir + "/moved.bin", file());
  expectNoIndex();

  hooks.onBlock = nullptr;
  hooks.stopAfter = 8;
  ASSERT_TRUE(run().captured);
  const std::string own = readText(idx);
  std::ofstream(idx, std::ios::binary | std::ios::trunc) << earlier;
  BulkIndex index;
  EXPECT_FALSE(index.open(file()));
  ASSERT_TRUE(LoadBulkFile(session, file()).loaded);
  EXPECT_TRUE(readText(idx) == own);
}

TEST_F(CaptureTest, AFileThatCannotBeReopenedIsReported) {
  hooks.stopAfter = 2;
  hooks.onBlock = [&](long long blocks) {
    if (blocks == 2) std::filesystem::remove(file());
  };
  sim().clearLog();
  const BulkCaptureSummary s = run();
  EXPECT_FALSE(s.captured);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text.rfind("Cannot reopen the bulk file", 0), 0u);
  EXPECT_EQ(speedCodes(), (std::vector<int>{4, 0}));
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"hide panel"}));
}

}  // namespace
}  // namespace zerin
