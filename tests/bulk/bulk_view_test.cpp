// The analysis view: bucket width and units, full resolution, the resampler's rate, invalid
// readings and the fidelity figure, and the same results whether each bucket's extremes or
// every reading are converted.
#include "bulk/bulk_view.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "bulk/bulk_index.h"
#include "bulk/resampler.h"
#include "bulk_fixture.h"
#include "seams/pump.h"

namespace zerin {
namespace {

using testing::BulkTest;
using testing::RecordingSink;

struct JobLog final : BulkJobHooks {
  void jobStarted() override { events.push_back("started"); }
  void progress(int p) override { positions.push_back(p); }
  void jobEnded() override { events.push_back("ended"); }
  std::vector<std::string> events;
  std::vector<int> positions;
};

class ViewTest : public BulkTest {
 protected:
  void SetUp() override {
    openMeter();
    view.sink = &sink;
    view.hooks = &log;
  }
  void tick(std::initializer_list<int> channels) {
    view.options.ticked = {};
    for (int c : channels) view.options.ticked[c] = true;
  }
  // A run of `blocks` blocks over `minutes`, channel c steady at -10 - c dBm.
  void steadyRun(long long blocks, double minutes) {
    useFile(writeBulkFile("run.bin", blocks, minutes, steady([](int c) { return -10.0 - c; })),
            blocks, minutes);
  }

  RecordingSink sink;
  JobLog log;
  BulkView view{rack, acq, session};
};

TEST_F(ViewTest, AWholeRunIsDrawnFromAboutAThousandBuckets) {
  steadyRun(1000, 9.8);
  tick({0, 5});
  const BulkViewResult r = view.UpdateGraph(WholeRunWindow(session.header), 0);  // "85 Hz"

  EXPECT_NEAR(session.bucket, 5.1, 0.01);
  EXPECT_NEAR(r.scanRate, 85.0, 0.1);
  EXPECT_EQ(r.bucketWidth, 50);
  EXPECT_EQ(r.unitText, "Minutes");
  EXPECT_EQ(r.tscale, 60);
  EXPECT_FALSE(r.fullResolution);
  EXPECT_EQ(r.buckets, 1000);
  EXPECT_EQ(r.pointsDrawn, 2000);
  EXPECT_EQ(r.pointsText, "Sampled from 50000 points of data");
  EXPECT_EQ(r.fidelityText, "100.000 %");
  EXPECT_DOUBLE_EQ(r.axisMin, 0);
  EXPECT_DOUBLE_EQ(r.axisMax, 9.8);
  EXPECT_EQ(log.events, (std::vector<std::string>{"started", "ended"}));
  EXPECT_EQ(log.positions.back(), 0);

  const auto ch5 = sink.of(5);
  ASSERT_EQ(ch5.size(), 1000u);
  EXPECT_DOUBLE_EQ(ch5[0].x, 0);
  EXPECT_NEAR(ch5[1].x, 50 / r.scanRate / 60, 1e-12);  // one bucket on, in minutes
  EXPECT_NEAR(ch5[999].y, -15.0, 0.01);
  EXPECT_TRUE(sink.of(1).empty());  // unticked: no points
}

TEST_F(ViewTest, WindowLengthSetsUnitAndResolution) {
  steadyRun(1000, 9.8);
  tick({0});
  struct Case {
    BulkWindow window;
    const char* unit;
    long long w;
  };
  const Case cases[] = {
      {{0, 0, 10, 0, 0, 10}, "Seconds", 1},  // about 850 scans: every point one scan
      {{0, 1, 0, 0, 2, 0}, "Minutes", 11},   // ceiling(2 x 5.102)
      {{0, 0, 0, 1, 0, 0}, "Hours", 307},    // longer than the run: fewer buckets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    const BulkViewResult r = view.DisplayBulkGraph(c.window);
    EXPECT_EQ(r.unitText, c.unit);
    EXPECT_EQ(r.bucketWidth, c.w);
    EXPECT_EQ(r.fullResolution, c.w == 1);
  }
  const BulkViewResult tenSeconds = view.DisplayBulkGraph({0, 0, 10, 0, 0, 10});
  // Records stamped from 10 s (the 18th, at 10.008 s) to one second past the window's end (the
  // 36th, at 20.6 s) take part, one point per scan, the first drawn at 10 s.
  ASSERT_FALSE(sink.of(0).empty());
  EXPECT_DOUBLE_EQ(sink.of(0)[0].x, 10.0);
  EXPECT_EQ(tenSeconds.pointsDrawn, 19 * 50);
}

TEST_F(ViewTest, ASingleBlockRunShowsItsFiftyScans) {
  steadyRun(1, 0);
  tick({3});
  const BulkViewResult r = view.DisplayBulkGraph(WholeRunWindow(session.header));
  EXPECT_EQ(session.header.seconds, 1);  // a length of 0 counts as one second
  EXPECT_EQ(r.bucketWidth, 1);
  EXPECT_EQ(sink.of(3).size(), 50u);
}

TEST_F(ViewTest, ReducedRateHalvesThePointsAndAveragesPairs) {
  // Channel 0 alternates between two levels from bucket to bucket (one scan each).
  const auto low = sampleFor(0, -30);
  const auto high = sampleFor(0, -20);
  useFile(writeBulkFile("alt.bin", 20, 0.2,
                        [&](uint8_t* b, long long) {
                          for (int s = 0; s < 50; ++s) putSample(b, s, 0, s % 2 ? high : low);
                        }),
          20, 0.2);
  tick({0});
  const BulkWindow all = WholeRunWindow(session.header);
  const long long full = view.UpdateGraph(all, RateIndexOf("85 Hz")).pointsDrawn;
  const auto fullPoints = sink.of(0);
  const BulkViewResult half = view.UpdateGraph(all, RateIndexOf("43 Hz"));
  EXPECT_EQ(session.upsamp, 10);
  EXPECT_EQ(session.downsamp, 20);
  EXPECT_EQ(half.pointsDrawn, (full + 1) / 2);
  const auto points = sink.of(0);
  ASSERT_GE(points.size(), 3u);
  EXPECT_NEAR(points[0].y, -30, 0.01);  // the first bucket alone
  EXPECT_NEAR(points[1].y, -25, 0.01);  // then the mean of two
  EXPECT_DOUBLE_EQ(points[1].x, fullPoints[2].x);
}

TEST_F(ViewTest, InvalidReadingsRepeatTheLastValueAndLowerTheFidelity) {
  // One sample in a hundred scans did not arrive.
  const auto good = sampleFor(2, -12);
  useFile(writeBulkFile("gaps.bin", 100, 1.0,
                        [&](uint8_t* b, long long k) {
                          for (int s = 0; s < 50; ++s) putSample(b, s, 2, good);
                          if (k % 2 == 1) putSample(b, 10, 2, {0, 0, kMissingSampleGain});
                        }),
          100, 1.0);
  tick({2});
  const BulkViewResult r = view.DisplayBulkGraph(WholeRunWindow(session.header));
  EXPECT_EQ(r.invalidReadings, 50);
  EXPECT_EQ(r.scansUsed, 5000);
  EXPECT_EQ(r.fidelityText, "99.990 %");
  for (const auto& p : sink.of(2)) ASSERT_NEAR(p.y, -12, 0.01);
  EXPECT_EQ(acq.stats[2].nanCount, 0);  // counted for the figure, then cleared

  // Nothing but invalid readings: the channel's last valid value throughout.
  acq.lastAbsPower[4] = -33.5;
  useFile(writeBulkFile("dead.bin", 4, 0.1,
                        [&](uint8_t* b, long long) {
                          for (int s = 0; s < 50; ++s) putSample(b, s, 4, {0, 0, 0xFF});
                        }),
          4, 0.1);
  tick({4});
  view.DisplayBulkGraph(WholeRunWindow(session.header));
  ASSERT_FALSE(sink.of(4).empty());
  for (const auto& p : sink.of(4)) ASSERT_EQ(p.y, -33.5);
}

TEST_F(ViewTest, WindowsWithoutACompleteBucketShowNoFidelityFigure) {
  steadyRun(10, 0.1);
  tick({0});
  struct Case {
    BulkWindow window;
    bool drawn;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 10}, false},  // starts after the last record
      {{0, 0, 0, 5, 0, 0}, true},    // longer than the run: the bucket never fills
  };
  for (const Case& c : cases) {
    const BulkViewResult r = view.DisplayBulkGraph(c.window);
    EXPECT_EQ(r.drawn, c.drawn);
    EXPECT_EQ(r.pointsText, "Sampled from 0 points of data");
    EXPECT_EQ(r.fidelityText, "n/a");
    EXPECT_TRUE(sink.points.empty());
  }
  // A window of length 0 clears the graph and draws nothing.
  const BulkViewResult empty = view.DisplayBulkGraph({0, 0, 5, 0, 0, 0});
  EXPECT_TRUE(empty.ran);
  EXPECT_FALSE(empty.drawn);
  EXPECT_GT(sink.clears, 0);
}

TEST_F(ViewTest, ChannelsBeyondTheMetersLastChannelGetNoPoints) {
  steadyRun(2, 0.05);
  tick({0, 23});
  opm().numChannels = 22;
  view.DisplayBulkGraph(WholeRunWindow(session.header));
  EXPECT_FALSE(sink.of(0).empty());
  EXPECT_TRUE(sink.of(23).empty());
}

// Converting each bucket's extremes gives what converting every reading gives, to the bit:
// random readings on every gain, corrected values folded above 32767 and clamped below 1,
// missing samples, relative mode, buckets spanning records and records holding several.
TEST_F(ViewTest, BucketExtremesMatchConvertingEveryReading) {
  std::mt19937 random(7);
  // Each channel stays on its gain for a while (the vector scans' case); now and then a reading
  // on another gain, folded back, below the offset, at the fold's edge, or missing.
  std::array<uint8_t, 24> gain{};
  useFile(writeBulkFile("random.bin", 60, 0.5,
                        [&](uint8_t* b, long long) {
                          for (int s = 0; s < 50; ++s) {
                            for (int c = 0; c < 24; ++c) {
                              const uint32_t odd = random() % 400;
                              if (odd == 0) gain[c] = random() % 8;
                              uint32_t adc = 200 + random() % 31000;
                              uint8_t g = odd == 1 ? random() % 8 : gain[c];
                              if (odd == 2) adc = 65535 - random() % 40;
                              if (odd == 3) adc = random() % 30;
                              if (odd == 4)
                                adc = 32767 + opm().chBuffer[c].offset[g] + 1 - random() % 3;
                              if (odd == 5) g = 0xFF;
                              putSample(b, s, c,
                                        {static_cast<uint8_t>(adc & 0xFF),
                                         static_cast<uint8_t>(adc >> 8), g});
                            }
                          }
                        }),
          60, 0.5);
  opm().calTable[opm().chBuffer[6].waveIndex & 7][6].refPower = -7.25;
  view.options.envelope = true;
  view.options.useIndex = false;  // the records themselves (the index has its own tests)
  // Buckets of 3 scans (across record ends), of 1 scan, and of 60 scans (over several records).
  const BulkWindow windows[] = {
      WholeRunWindow(session.header), {0, 0, 7, 0, 0, 9}, {0, 0, 0, 0, 10, 0}};
  // All channels (the vector loop takes channels 0..15 together where it can), and a few in
  // groups of eight of their own.
  std::array<bool, 24> all{}, few{};
  all.fill(true);
  few[1] = few[5] = few[6] = few[17] = few[20] = true;
  for (const auto& ticked : {all, few}) {
    view.options.ticked = ticked;
    const int channels = static_cast<int>(std::count(ticked.begin(), ticked.end(), true));
    for (bool relative : {false, true}) {
      for (const BulkWindow& w : windows) {
        view.options.relative = relative;
        struct Outcome {
          BulkViewResult result;
          std::vector<RecordingSink::Point> points;
          std::vector<RecordingSink::Envelope> envelope;
          std::array<double, 24> lastAbsPower;
          TCHRecord record;
        };
        auto run = [&](ExtremesMethod method) {
          acq.lastAbsPower.fill(-50);
          view.options.method = method;
          Outcome o;
          o.result = view.DisplayBulkGraph(w);
          o.points = sink.points;
          o.envelope = sink.envelope;
          o.lastAbsPower = acq.lastAbsPower;
          o.record = opm().chBuffer[9];
          return o;
        };
        const Outcome every = run(ExtremesMethod::EveryReading);
        ASSERT_GT(every.result.invalidReadings, 0);
        for (ExtremesMethod method : {ExtremesMethod::Fastest, ExtremesMethod::ScalarKeys}) {
          const Outcome o = run(method);
          if (method == ExtremesMethod::Fastest && VectorScansAvailable()) {
            EXPECT_GT(o.result.vectorReadings, o.result.scansUsed * channels * 9 / 10);
          }
          ASSERT_EQ(o.result.invalidReadings, every.result.invalidReadings);
          ASSERT_EQ(o.result.fidelityText, every.result.fidelityText);
          ASSERT_EQ(o.points.size(), every.points.size());
          for (size_t i = 0; i < o.points.size(); ++i) {
            ASSERT_EQ(o.points[i].channel, every.points[i].channel);
            ASSERT_EQ(o.points[i].x, every.points[i].x);
            ASSERT_EQ(o.points[i].y, every.points[i].y) << i;
          }
          ASSERT_EQ(o.envelope.size(), every.envelope.size());
          for (size_t i = 0; i < o.envelope.size(); ++i) {
            ASSERT_EQ(o.envelope[i].min, every.envelope[i].min);
            ASSERT_EQ(o.envelope[i].max, every.envelope[i].max);
          }
          EXPECT_EQ(o.lastAbsPower, every.lastAbsPower);
          EXPECT_EQ(o.record.adcValue, every.record.adcValue);
          EXPECT_EQ(o.record.gain, every.record.gain);
        }
      }
    }
  }
}

// "Cancel" stops the update after the record in progress; a second update or an export asked
// for while one runs does nothing.
BulkView* runningView = nullptr;
int pumps = 0;
BulkViewResult nested;
void pumpDuringUpdate() {
  if (++pumps == 2) {
    nested = runningView->DisplayBulkGraph({0, 0, 0, 0, 0, 10});
    runningView->Cancel();
  }
}

TEST_F(ViewTest, CancelAndReentry) {
  steadyRun(3000, 29.4);  // the index build tells its progress every 1024 blocks
  tick({0});
  // Cancelled while the index is being built: nothing drawn, no index left behind.
  runningView = &view;
  pumps = 0;
  MessagePump before = setMessagePump(&pumpDuringUpdate);
  BulkViewResult r = view.DisplayBulkGraph(WholeRunWindow(session.header));
  setMessagePump(before);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.buckets, 0);
  EXPECT_FALSE(std::filesystem::exists(BulkIndexPath(session.bulkFile)));
  EXPECT_FALSE(std::filesystem::exists(BulkIndexPath(session.bulkFile) + ".part"));

  // Cancelled while drawing, from the index and from the records.
  ASSERT_TRUE(BuildBulkIndex(session.bulkFile).written);
  for (bool useIndex : {true, false}) {
    view.options.useIndex = useIndex;
    log.events.clear();
    runningView = &view;
    pumps = 0;
    before = setMessagePump(&pumpDuringUpdate);
    r = view.DisplayBulkGraph(WholeRunWindow(session.header));
    setMessagePump(before);
    EXPECT_EQ(r.fromIndex, useIndex);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(nested.ran);
    EXPECT_GT(r.buckets, 0);
    EXPECT_LT(r.buckets, 1000);
    EXPECT_FALSE(session.jobRunning);
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "ended"}));
  }
}

TEST_F(ViewTest, AMissingFileIsReported) {
  session.bulkFile = dir + "/gone.bin";
  session.bucket = 5;
  tick({0});
  const BulkViewResult r = view.DisplayBulkGraph({0, 0, 0, 0, 1, 0});
  EXPECT_FALSE(r.drawn);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text.rfind("Cannot read the bulk file " + session.bulkFile, 0), 0u);
}

}  // namespace
}  // namespace zerin
