// The live run without a window: the cycle, statistics, references, the timed run's clock and
// questions, through the real driver and simulated meters on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rack/references.h"
#include "run/acquisition.h"
#include "run/run_controller.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

struct RecordingSink final : RecordSink {
  void beginSample(int, const LocalDateTime&, const std::string& stamp, double temperature,
                   const std::string& waveLength) override {
    stamps.push_back(stamp);
    temperatures.push_back(temperature);
    this->waveLength = waveLength;
    values.emplace_back();
  }
  void value(int slot, double x) override { values.back().push_back({slot, x}); }
  void endSample() override { ++written; }
  std::vector<std::string> stamps;
  std::vector<double> temperatures;
  std::string waveLength;
  std::vector<std::vector<std::pair<int, double>>> values;
  int written = 0;
};

struct RecordingHooks final : RunHooks {
  void restartData() override { events.push_back("restart"); }
  void continueData() override { events.push_back("continue"); }
  void clearSeries() override { events.push_back("clear"); }
  void beforeTimedRun() override { events.push_back("header"); }
  void timeLeft(const std::string& t) override { left = t; }
  void showCountdown(int s) override { countdowns.push_back(s); }
  void endedByTestLength() override { events.push_back("ended"); }
  std::vector<std::string> events;
  std::vector<int> countdowns;
  std::string left;
};

class RunCoreTest : public testing::SimRackTest {
 protected:
  // Opens `meters` simulated meters (the levels of simulatedRack: -10 - channel - 2 * meter).
  void openRack(int meters, sim::MeterConfig* first = nullptr) {
    auto configs = simulatedRack(meters);
    if (first) configs[0] = *first;
    for (auto& c : configs) {
      for (auto& s : c.channelSignals) s.noiseDb = 0;
      addMeter(c);
    }
    DeviceSelection sel;
    sel.usbDevices = meters;
    for (int i = 0; i < meters; ++i) sel.selection.push_back(i);
    ASSERT_EQ(rack.OpenDevices(sel, [](const std::string&) {}), DeviceRack::OpenResult::Opened);
  }
  void tick(std::initializer_list<int> measured) {
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
    for (int g : measured) rack.record(g)->active = true;
    map.Fill();
  }

  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
};

TEST_F(RunCoreTest, ACycleMeasuresTheTickedSlotsInOrder) {
  openRack(2);
  tick({0, 1, 30});
  SampleTable table;
  table.setColumns(rack.totalChannels);
  RecordingSink sink;
  acq.table = &table;
  acq.record = &sink;
  acq.options.waveLengthText = "1550";
  clock.setLocal({2026, 3, 1, 8, 5, 9, 42});
  acq.AcquireOnce();

  EXPECT_EQ(acq.sampleCount, 1);
  EXPECT_EQ(table.rowCount(), 1);
  EXPECT_EQ(table.timeText(0), "08:05:09.042");
  ASSERT_EQ(sink.values.size(), 1u);
  ASSERT_EQ(sink.values[0].size(), 3u);
  EXPECT_EQ(sink.stamps[0], "08:05:09.042");
  EXPECT_EQ(sink.waveLength, "1550");
  const double expected[] = {-10, -11, -10 - 6 - 2};
  const int measured[] = {0, 1, 30};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sink.values[0][k].first, measured[k]);
    EXPECT_NEAR(sink.values[0][k].second, expected[k], 0.05);
    EXPECT_NEAR(table.value(0, measured[k]), expected[k], 0.05);
    EXPECT_NEAR(acq.stats[measured[k]].ave, expected[k], 0.05);
  }
  EXPECT_TRUE(table.valueText(0, 2).empty()) << "unticked measured stay empty";
  // Without "Measure Temperature" there is no temperature: never the conversion of a raw 0
  // passed off as a measurement.
  EXPECT_TRUE(std::isnan(sink.temperatures[0]));
}

TEST_F(RunCoreTest, EveryMeterIsReadOncePerCycleEvenWithNothingTicked) {
  openRack(2);
  tick({0});
  bridge.meter(1).clearLog();
  acq.AcquireOnce();
  int requests = 0;
  for (uint8_t b : bridge.meter(1).received) requests += b == 0x22;
  EXPECT_EQ(requests, 1);
}

TEST_F(RunCoreTest, AnInvalidReadingIsReplacedByTheLastValidOneAndCounted) {
  // A linear-conversion meter whose channel 3 has no scale factor: its power is not a number.
  sim::MeterConfig c = simulatedRack(1)[0];
  c.productId = 1260;
  openRack(1, &c);
  tick({3});
  acq.lastValid[3] = -33.5;
  rack.meter(0)->chBuffer[3].gainAdj[0] = 0;
  SampleTable table;
  table.setColumns(rack.totalChannels);
  acq.table = &table;
  acq.AcquireOnce();
  acq.AcquireOnce();
  EXPECT_NEAR(table.value(0, 3), -33.5, 1e-6);
  EXPECT_NEAR(table.value(1, 3), -33.5, 1e-6);
  EXPECT_EQ(acq.stats[3].nanCount, 2);
  acq.ClearNanCounts();
  EXPECT_EQ(acq.stats[3].nanCount, 0);
}

// In relative mode a row's minimum, average and maximum are all in dB (the average once was the
// absolute dBm average beside dB extremes).
TEST(Statistics, MinAverageAndMaxFollowTheRecordedValuesOfTheMode) {
  struct Case {
    bool relative;
    double min, ave, max;
  } cases[] = {{false, -12, -11, -10}, {true, -2, -1, 0}};
  for (const Case& c : cases) {
    TStats stats;
    ResetStats(stats, 1);
    const double reference = -10;
    const double powers[] = {-10, -12, -11};
    for (int n = 0; n < 3; ++n)
      UpdateStats(stats[0], c.relative ? powers[n] - reference : powers[n], n);
    EXPECT_DOUBLE_EQ(stats[0].min, c.min);
    EXPECT_DOUBLE_EQ(stats[0].max, c.max);
    EXPECT_DOUBLE_EQ(stats[0].ave, c.ave);
  }
  // Outside -99.99..99.99 the reset values win.
  TStats stats;
  ResetStats(stats, 1);
  UpdateStats(stats[0], -120, 0);
  EXPECT_DOUBLE_EQ(stats[0].max, -99.99);
}

// The data table keeps the latest kValueRows samples whole (it once kept only time stamps from
// row 32000 on, so a long run's table went blank): for tables of several lengths around the
// block and value-row edges, every shown row holds what was written into it, rows that scrolled
// out read as empty, the memory stops growing, and new columns clear it all.
TEST(SampleTableStorage, TheLatestRowsKeepTheirCellsAndOlderOnesScrollOut) {
  const int k = SampleTable::kValueRows;
  size_t bytesAtTwice = 0;
  for (int length : {1, 300, k - 1, k, k + 1, k + 255, k + 256, k + 600, 2 * k, 3 * k + 77}) {
    SCOPED_TRACE(length);
    SampleTable table;
    table.setColumns(3);
    for (int row = 0; row < length; ++row) {
      if (row % 7) continue;
      table.setTime(row, row);
      table.setValue(row, row % 3, row * 0.5);
    }
    table.setRowCount(length);
    ASSERT_EQ(table.rowCount(), length);
    const int shown = table.firstShownRow();
    EXPECT_EQ(shown, std::max(0, length - k));
    EXPECT_LE(table.firstRow(), shown);
    for (int row = std::max(0, shown - 300); row < length; ++row) {
      const bool written = row % 7 == 0 && row >= table.firstRow();
      ASSERT_EQ(table.time(row), written ? row : -1) << row;
      for (int slot = 0; slot < 3; ++slot) {
        if (written && slot == row % 3) {
          ASSERT_EQ(table.value(row, slot), static_cast<float>(row * 0.5)) << row;
        } else {
          ASSERT_TRUE(std::isnan(table.value(row, slot))) << row << " " << slot;
        }
      }
    }
    if (length == 2 * k) bytesAtTwice = table.bytesUsed();
    if (length > 2 * k) {
      EXPECT_EQ(table.bytesUsed(), bytesAtTwice) << "memory stays flat";
    }
  }

  SampleTable table;
  table.setColumns(3);
  table.setValue(7, 1, 3.5);
  EXPECT_EQ(table.valueText(7, 1), "   3.500");
  table.setTime(9, ((1 * 60 + 1) * 60 + 1) * 1000 + 3);
  EXPECT_EQ(table.timeText(9), "01:01:01.003");
  EXPECT_TRUE(std::isnan(table.value(5, 3)));  // outside the columns
  table.setColumns(2);
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_EQ(table.time(9), -1);
  EXPECT_TRUE(std::isnan(table.value(7, 1)));
}

TEST_F(RunCoreTest, RelativeValuesAreDifferencesToTheReferenceAtTheChannelsWaveIndex) {
  openRack(1);
  tick({4});
  TUSBOPM& m = *rack.meter(0);
  CaptureReferences(rack, map);
  const int w = m.chBuffer[4].waveIndex;
  EXPECT_NEAR(m.calTable[w][4].refPower, -14, 0.05);
  EXPECT_NEAR(ReferenceOf(rack, 4).reference, -14, 0.05);
  EXPECT_EQ(ReferenceOf(rack, 4).waveLength, m.waveTable[w]);

  sim::Signal s = bridge.meter(0).config().channelSignals[4];
  s.levelDbm = -13;
  bridge.meter(0).setSignal(4, s);
  acq.options.relative = true;
  RecordingSink sink;
  acq.record = &sink;
  acq.ResetStats();
  acq.AcquireOnce();
  EXPECT_NEAR(sink.values[0][0].second, 1.0, 0.05);
  EXPECT_NEAR(acq.stats[4].max, 1.0, 0.05);
  EXPECT_NEAR(acq.stats[4].ave, 1.0, 0.05) << "the average is in dB like min and max";

  // An unticked channel keeps its reference.
  const double before = m.calTable[w][5].refPower;
  CaptureReferences(rack, map);
  EXPECT_EQ(m.calTable[w][5].refPower, before);
}

TEST_F(RunCoreTest, CaptureMasksAWaveIndexAboveSeven) {
  openRack(1);
  tick({0});
  rack.meter(0)->chBuffer[0].waveIndex = 9;
  EXPECT_EQ(CaptureWaveIndex(9), 1);
  ASSERT_FALSE(prompts.asked.empty());
  EXPECT_EQ(prompts.asked.back().text, "waveIndex not masked: 9");
}

class TimedRunTest : public RunCoreTest {
 protected:
  RecordingHooks hooks;
  RunController run{acq, rack, hooks};
};

TEST_F(TimedRunTest, TheFirstCycleHappensAtOnceAndAZeroPeriodRunsEveryMillisecond) {
  openRack(1);
  tick({0});
  run.periodMs = 0;
  run.StartRun();
  EXPECT_EQ(acq.sampleCount, 1);
  EXPECT_TRUE(run.timer().isActive());
  EXPECT_EQ(run.timer().interval(), 1);
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"clear", "header"}));
  run.Stop();
  EXPECT_FALSE(run.timer().isActive());
}

TEST_F(TimedRunTest, TheTestLengthEndsTheRunOnTimeAlsoAcrossMidnight) {
  openRack(1);
  tick({0});
  struct Case {
    LocalDateTime start;
    const char* firstLeft;
  } cases[] = {{{2026, 5, 4, 10, 0, 0, 0}, "0:0:10"},
               {{2026, 5, 4, 23, 59, 55, 0}, "0:0:10"},
               {{2026, 12, 31, 23, 59, 58, 0}, "0:0:10"}};
  for (const Case& c : cases) {
    hooks = {};
    acq.sampleCount = 0;
    clock.setLocal(c.start);
    run.testLength = true;
    run.testLengthSeconds = 10;
    run.periodMs = 1000;
    run.StartRun();
    EXPECT_EQ(hooks.left, c.firstLeft);
    int steps = 1;
    while (!run.acquisitionStop && steps < 100) {
      clock.advanceMillis(1000);
      run.timerAcqTimer();
      ++steps;
    }
    // The end is passed strictly after 10 s; the step that sees it still samples.
    EXPECT_EQ(steps, 12) << c.start.hour;
    EXPECT_EQ(acq.sampleCount, 12);
    EXPECT_EQ(hooks.events.back(), "ended");
    EXPECT_FALSE(run.timer().isActive());
  }
}

TEST_F(TimedRunTest, TheCountdownShowsOnlyAboveTwentySeconds) {
  openRack(1);
  tick({0});
  for (int seconds : {20, 21}) {
    hooks.countdowns.clear();
    run.showCountdown = true;
    run.periodSeconds = seconds;
    run.periodMs = seconds * 1000;
    run.StartRun();
    run.Stop();
    EXPECT_EQ(hooks.countdowns.size(), seconds > 20 ? 1u : 0u) << seconds;
  }
}

TEST_F(TimedRunTest, AppendQuestionBothAnswers) {
  openRack(1);
  tick({0});
  acq.AcquireOnce();  // "Execute one acquisition" before any START
  acq.AcquireOnce();
  ASSERT_EQ(acq.sampleCount, 2);

  prompts.answers = {MsgResult::Yes};
  run.StartRun();
  EXPECT_EQ(prompts.asked.back().text, "Append current data?");
  EXPECT_EQ(acq.sampleCount, 3);
  EXPECT_TRUE(run.append);
  EXPECT_EQ(hooks.events.front(), "continue");
  run.timer().stop();
  const size_t asked = prompts.asked.size();
  run.StartRun();  // still appending: no second question
  EXPECT_EQ(prompts.asked.size(), asked);
  run.Stop();
  EXPECT_FALSE(run.append);

  hooks = {};
  prompts.answers = {MsgResult::No};
  run.StartRun();
  EXPECT_EQ(acq.sampleCount, 1);
  EXPECT_FALSE(run.append);
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"clear", "restart", "clear", "header"}));
  run.Stop();
}

// A test length of L seconds is passed only once the clock shows a second after start + L,
// whatever start second it began on (sums of sixtieths of a minute must not round it early).
TEST(TestLengthClockText, TheEndIsNeverPassedEarly) {
  int early = 0, late = 0;
  for (int length : {1, 2, 7, 59, 61, 3600}) {
    for (int s = 0; s < 86400; s += 7) {
      const LocalDateTime start{2026, 3, 9, s / 3600, s / 60 % 60, s % 60, 0};
      TestLengthClock c;
      c.start(start, length);
      const auto at = [&](int t) {
        const int d = t / 86400;
        return LocalDateTime{2026, 3, 9 + d, t / 3600 % 24, t / 60 % 60, t % 60, 999};
      };
      early += c.passed(at(s + length));
      late += !c.passed(at(s + length + 1));
    }
  }
  EXPECT_EQ(early, 0);
  EXPECT_EQ(late, 0);
}

TEST(TestLengthClockText, TimeLeftWithoutLeadingZeros) {
  TestLengthClock c;
  c.start({2026, 1, 1, 12, 0, 0, 0}, 3605);
  EXPECT_EQ(c.timeLeft({2026, 1, 1, 12, 0, 0, 0}), "1:0:5");
  EXPECT_FALSE(c.passed({2026, 1, 1, 13, 0, 5, 0}));
  EXPECT_TRUE(c.passed({2026, 1, 1, 13, 0, 6, 0}));
}

}  // namespace
}  // namespace zerin
