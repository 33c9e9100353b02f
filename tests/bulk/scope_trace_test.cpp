// Scope mode: the trigger on the first block, the trace of 51 scans from the crossing or of the
// second block, the X scale, and whole passes through the capture loop.
#include "bulk/scope_trace.h"

#include <algorithm>
#include <cmath>

#include "bulk/bulk_capture.h"
#include "bulk_fixture.h"

namespace zerin {
namespace {

using testing::BulkTest;
using testing::RecordingSink;

class ScopeTest : public BulkTest {
 protected:
  void SetUp() override {
    openMeter();
    trace.sink = &sink;
    trace.options.ticked[2] = true;
    trace.options.ticked[5] = true;
    trace.options.triggerChannel = 3;  // channel 3 of the list: channel number 2
    trace.options.threshold = -20;
  }
  // Block A: channel 2 at `before` dBm for the scans before `edge`, at `after` from there on;
  // every other channel at -10 - c. Block B: channel 2 at -50.
  void blocks(double before, double after, int edge) {
    const auto low = sampleFor(2, before);
    const auto high = sampleFor(2, after);
    const auto quiet = sampleFor(2, -50);
    for (int s = 0; s < 50; ++s) {
      for (int c = 0; c < 24; ++c) {
        const auto other = c == 2 ? quiet : sampleFor(c, -10.0 - c);
        putSample(a.data(), s, c, c == 2 ? (s < edge ? low : high) : other);
        putSample(b.data(), s, c, other);
      }
    }
  }
  ScopeTraceResult run() {
    trace.Prepare();
    return trace.Trace(a, b);
  }

  RecordingSink sink;
  ScopeTrace trace{rack, acq};
  TBuffer a{}, b{};
};

TEST_F(ScopeTest, TriggerCases) {
  struct Case {
    const char* name;
    bool rising;
    double before, after;
    int edge;
    int triggerScan;  // -1: no trigger, block B drawn
  };
  const Case cases[] = {
      {"rising at -20 dBm", true, -30, -10, 10, 10},
      {"already above: never armed", true, -10, -10, 0, -1},
      {"falling", false, -10, -30, 17, 17},
      {"rising in scan 49", true, -30, -10, 49, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.options.rising = c.rising;
    blocks(c.before, c.after, c.edge);
    const ScopeTraceResult r = run();
    EXPECT_EQ(r.triggered, c.triggerScan >= 0);
    EXPECT_EQ(r.triggerScan, c.triggerScan);
    const auto ch2 = sink.of(2);
    const auto ch5 = sink.of(5);
    if (c.triggerScan < 0) {
      // The second block, from X = 0 on.
      EXPECT_EQ(r.examined, 51);
      ASSERT_EQ(ch2.size(), 50u);
      EXPECT_DOUBLE_EQ(ch2.front().x, 0);
      EXPECT_NEAR(ch2.front().y, -50, 0.01);
    } else {
      // 51 scans from the crossing, which is drawn at X = 0.
      ASSERT_EQ(ch2.size(), 51u);
      EXPECT_DOUBLE_EQ(ch2.front().x, 0);
      EXPECT_NEAR(ch2.front().y, c.after, 0.01);
      EXPECT_NEAR(ch2.back().y, -50, 0.01);
    }
    EXPECT_EQ(ch5.size(), ch2.size());
    EXPECT_NEAR(ch5.front().y, -15, 0.01);
    EXPECT_TRUE(sink.of(3).empty());
    EXPECT_EQ(r.points, static_cast<int>(2 * ch2.size()));
  }
  // A trigger in the last scan of the first block: that scan and the first of the second block
  // share X = 0, and the second block is drawn whole.
  trace.options.rising = true;
  blocks(-30, -10, 49);
  run();
  const auto ch2 = sink.of(2);
  ASSERT_EQ(ch2.size(), 51u);
  EXPECT_DOUBLE_EQ(ch2[0].x, 0);
  EXPECT_DOUBLE_EQ(ch2[1].x, 0);
  EXPECT_DOUBLE_EQ(ch2[50].x, 49 / 120.0);
}

TEST_F(ScopeTest, MilliwattThresholdAndValues) {
  trace.options.milliWatt = true;
  trace.options.threshold = 0.01;  // -20 dBm
  blocks(-30, -19, 8);
  const ScopeTraceResult r = run();
  EXPECT_EQ(r.triggerScan, 8);
  const auto ch2 = sink.of(2);
  ASSERT_FALSE(ch2.empty());
  EXPECT_NEAR(ch2.front().y, std::pow(10.0, -1.9), 1e-5);
  // At 0.01 mW a rising signal that only reaches -20.5 dBm does not trigger.
  blocks(-30, -20.5, 8);
  EXPECT_FALSE(run().triggered);
}

TEST_F(ScopeTest, TimeScale) {
  blocks(-30, -10, 10);
  struct Case {
    int perSecond;
    bool mSec;
    double step;
  };
  for (const Case& c :
       {Case{120, false, 1 / 120.0}, Case{120, true, 1000 / 120.0}, Case{0, false, 1.0}}) {
    trace.options.readingsPerSecond = c.perSecond;
    trace.options.milliseconds = c.mSec;
    run();
    const auto ch2 = sink.of(2);
    ASSERT_GT(ch2.size(), 2u);
    EXPECT_NEAR(ch2[1].x - ch2[0].x, c.step, 1e-9) << c.perSecond << c.mSec;
  }
  EXPECT_NEAR(trace.xDivisor(), 1.0, 0);
}

TEST_F(ScopeTest, InvalidReadingsTakeTheLastValueAndAreCounted) {
  blocks(-30, -10, 10);
  putSample(a.data(), 12, 5, {0, 0, kMissingSampleGain});
  acq.stats[5].nanCount = 0;
  run();
  const auto ch5 = sink.of(5);
  ASSERT_GT(ch5.size(), 3u);
  EXPECT_EQ(ch5[2].y, ch5[1].y);  // scan 12 repeats scan 11
  // Every channel of scans 0..10 is read for the trigger, scan 10 once more for the trace.
  EXPECT_EQ(acq.stats[5].nanCount, 1);
}

// Whole passes: two blocks each, the diagnostic lines, a fresh trace per pass, the meter at
// speed 4 during the run and 0 after.
struct PassHooks final : BulkCaptureHooks {
  void scopeStarted() override { events.push_back("started"); }
  void scopeEnded() override { events.push_back("ended"); }
  void passDone(long long passes) override {
    if (passes == 3) capture->acquisitionStop = true;
  }
  BulkAcquisition* capture = nullptr;
  std::vector<std::string> events;
};

TEST_F(ScopeTest, PassesThroughTheCaptureLoop) {
  sim::Signal square;
  square.kind = sim::SignalKind::Square;
  square.highDbm = -5;
  square.lowDbm = -40;
  square.periodSeconds = 0.05;  // 25 scans at 500 scans a second
  sim().setSignal(2, square);
  std::vector<std::string> status;
  trace.statusLine = [&](const std::string& s) { status.push_back(s); };
  PassHooks hooks;
  BulkAcquisition capture(rack, session, hooks);
  hooks.capture = &capture;
  capture.scope = &trace;
  sim().clearLog();
  const BulkCaptureSummary s = capture.Run(CaptureMode::Scope);

  EXPECT_FALSE(s.captured);
  EXPECT_EQ(capture.passCount(), 3);
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"started", "ended"}));
  EXPECT_EQ(std::count(sim().received.begin(), sim().received.end(), 0x02), 6);
  ASSERT_EQ(status.size(), 6u);
  EXPECT_EQ(status[0].rfind("b:3600, t: ", 0), 0u);
  EXPECT_EQ(sink.clears, 3);
  EXPECT_EQ(sink.of(2).size(), 51u);  // the square wave rises in every first block
  EXPECT_NEAR(sink.of(2).front().y, -5, 0.01);
  EXPECT_EQ(sim().samplingSpeed(), 0);
  EXPECT_TRUE(session.bulkFile.empty());  // nothing stored
}

}  // namespace
}  // namespace zerin
