// Transient events over a bulk capture: drops written into a bulk file are found once each, on
// their channel, with their start and length to the scan; a common drop under every channel is
// taken off by the monitor channel; and with the min/max index beside the file the same events
// are found while only the blocks around them are read.
#include "bulk/bulk_transients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bulk/bulk_index.h"
#include "bulk_fixture.h"

namespace zerin {
namespace {

using testing::BulkTest;

struct WrittenDrop {
  int channel;            // -1: every channel (a drop of the source)
  long long scan, scans;  // first scan and length
  double depthDb;
};

class BulkTransients : public BulkTest {
 protected:
  static constexpr long long kBlocks = 241;  // 12 000 scans over 2 minutes: 10 ms a scan
  static constexpr double kScanMs = 10.0;
  static double level(int c) { return -10.0 - c; }

  std::string writeCapture(const std::vector<WrittenDrop>& drops) {
    std::vector<std::array<uint8_t, 3>> steady, deep;
    for (int c = 0; c < 24; ++c) steady.push_back(sampleFor(c, level(c)));
    return writeBulkFile("run.bin", kBlocks, 2.0, [&](uint8_t* block, long long k) {
      for (int scan = 0; scan < kScansPerBlock; ++scan) {
        const long long at = k * kScansPerBlock + scan;
        for (int c = 0; c < 24; ++c) {
          double depth = 0;
          for (const WrittenDrop& d : drops)
            if ((d.channel == c || d.channel < 0) && at >= d.scan && at < d.scan + d.scans)
              depth += d.depthDb;
          putSample(block, scan, c, depth == 0 ? steady[c] : sampleFor(c, level(c) + depth));
        }
      }
    });
  }

  BulkTransientOptions options(int monitor) {
    BulkTransientOptions o;
    for (int c = 0; c < 24; ++c) o.channels.push_back(c);
    o.thresholdDb = 0.5;
    o.minimumMs = 20;
    o.monitor = monitor;
    return o;
  }
};

TEST_F(BulkTransients, EachDropFoundOnceWithAndWithoutTheIndex) {
  openMeter();
  const std::vector<WrittenDrop> drops = {
      {3, 1000, 100, -2.0},   // a second long
      {7, 5000, 3, -3.0},     // 30 ms
      {10, 7000, 1, -4.0},    // 10 ms: shorter than the shortest event
      {15, 9000, 10, 1.0},    // a rise
      {-1, 11000, 50, -1.0},  // the source: every channel, the monitor too
  };
  const std::string path = writeCapture(drops);
  struct Case {
    const char* name;
    bool index;
    int monitor;
  } cases[] = {{"no index, no monitor", false, -1},
               {"no index, monitor CH24", false, 23},
               {"index, no monitor", true, -1},
               {"index, monitor CH24", true, 23}};
  std::vector<std::vector<TransientEvent>> found;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.index && !std::filesystem::exists(BulkIndexPath(path))) {
      ASSERT_TRUE(BuildBulkIndex(path).written);
    }
    const BulkTransientResult r = FindBulkTransients(path, opm(), options(c.monitor));
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.blocks, kBlocks);
    EXPECT_EQ(r.indexUsed, c.index);
    if (c.index) {
      EXPECT_LT(r.blocksRead, kBlocks / 4) << "only the blocks around the drops are read";
    } else {
      EXPECT_EQ(r.blocksRead, kBlocks);
    }

    // The expected events: every channel drop longer than the shortest event; the source's
    // drop on every channel without the monitor, on none with it (the monitor's own change is
    // its own: it shows the source's drop).
    std::vector<WrittenDrop> expected;
    for (const WrittenDrop& d : drops) {
      if (d.channel >= 0 && d.scans * kScanMs >= 20) expected.push_back(d);
      if (d.channel < 0)
        for (int ch = 0; ch < 24; ++ch)
          if (c.monitor < 0 || ch == c.monitor)
            expected.push_back({ch, d.scan, d.scans, d.depthDb});
    }
    ASSERT_EQ(r.events.size(), expected.size());
    for (const WrittenDrop& d : expected) {
      SCOPED_TRACE("CH" + std::to_string(d.channel + 1) + " at scan " + std::to_string(d.scan));
      int matches = 0;
      for (const TransientEvent& e : r.events) {
        if (e.slot != d.channel || std::abs(e.start.ms - d.scan * kScanMs) > kScanMs) continue;
        ++matches;
        EXPECT_NEAR(e.durationMs(), d.scans * kScanMs, kScanMs);
        EXPECT_NEAR(e.deepest, d.depthDb, 0.1);
        EXPECT_NEAR(e.before.change, 0, 0.1);
        EXPECT_NEAR(e.after.change, 0, 0.1);
      }
      EXPECT_EQ(matches, 1);
    }
    found.push_back(r.events);
  }
  // The index changes what is read, not what is found.
  for (size_t k : {2u, 3u}) {
    const std::vector<TransientEvent>&with = found[k], &without = found[k - 2];
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); ++i) {
      EXPECT_EQ(with[i].slot, without[i].slot);
      EXPECT_EQ(with[i].start.index, without[i].start.index);
      EXPECT_EQ(with[i].after.index, without[i].after.index);
      EXPECT_EQ(with[i].before.index, without[i].before.index);
    }
  }
}

}  // namespace
}  // namespace zerin
