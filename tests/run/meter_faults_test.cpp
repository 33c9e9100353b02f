// Meter faults during a run: a readout that fails gives invalid readings (the last valid value
// stands in and is counted), the operator is told once, and a vanished meter is found again by
// its serial number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "simulator/pty_server.h"
#include "support/sim_fixture.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

struct Lines {
  std::vector<std::string> all;
  bool has(const std::string& part) const {
    for (const auto& l : all)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

class MeterFaultsTest : public testing::SimRackTest {
 protected:
  // Two meters (levels -10 - channel - 2 * meter dBm, no noise); slots 0, 1 of meter 0 and
  // 24, 25, 26 of meter 1 ticked.
  void SetUp() override {
    auto configs = simulatedRack(2);
    for (auto& c : configs) {
      for (auto& s : c.channelSignals) s.noiseDb = 0;
      addMeter(c);
    }
    DeviceSelection sel{2, {0, 1}};
    ASSERT_EQ(rack.OpenDevices(sel, [](const std::string&) {}), DeviceRack::OpenResult::Opened);
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
    for (int g : {0, 1, 24, 25, 26}) rack.record(g)->active = true;
    map.Fill();
    table.setColumns(rack.totalChannels);
    acq.table = &table;
    acq.health.memo = [this](const std::string& l) { memo.all.push_back(l); };
  }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) {
      acq.AcquireOnce();
      clock.advanceMillis(500);
    }
  }
  int notices() const {
    int n = 0;
    for (const auto& a : prompts.asked) n += a.text.find("stopped answering") != std::string::npos;
    return n;
  }
  // The value of slot g in row n.
  double at(int n, int g) const { return table.value(n, g); }

  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  SampleTable table;
  Lines memo;
};

TEST_F(MeterFaultsTest, SilenceThenRecoveryKeepsTheLastValidValuesAndTellsTheOperatorOnce) {
  cycles(2);
  bridge.meter(1).faults.noReply = true;
  cycles(3);
  bridge.meter(1).faults.noReply = false;
  cycles(2);

  for (int n = 0; n < 7; ++n) {
    EXPECT_NEAR(at(n, 0), -10, 0.05) << "meter 0 is not affected, row " << n;
    EXPECT_NEAR(at(n, 24), -12, 0.05) << "row " << n;  // measured, or the last valid value
    EXPECT_NEAR(at(n, 26), -14, 0.05) << "row " << n;
  }
  // Channel numbers 0..2 of meter 1 were replaced three times each; meter 0 never.
  EXPECT_EQ(acq.stats[0].nanCount, 3);
  EXPECT_EQ(acq.stats[2].nanCount, 3);
  EXPECT_EQ(acq.health.state(1).replacedReadings, 9);
  EXPECT_EQ(acq.health.state(0).replacedReadings, 0);
  EXPECT_EQ(notices(), 1);
  EXPECT_TRUE(memo.has("Meter 1 (Fenwa, serial ZR001002) stopped answering at 12:00:0"));
  EXPECT_TRUE(memo.has("Meter 1 (Fenwa, serial ZR001002) answers again"));
  EXPECT_TRUE(memo.has("3 cycle(s) missed"));
  EXPECT_FALSE(acq.health.anyGone());
}

// A meter that keeps failing is asked on a slower schedule: after the first missed cycles it
// is asked after 1 s, then every 2, 4 and at most 8 s, so each of its failures costs the others
// only now and then; once it answers it is read every cycle again and its values are measured.
TEST_F(MeterFaultsTest, AMeterThatKeepsFailingIsAskedLessOftenUntilItAnswers) {
  struct Case {
    const char* what;
    void (*fault)(sim::Faults&);
  } cases[] = {
      {"silent", [](sim::Faults& f) { f.noReply = true; }},
      {"cut short", [](sim::Faults& f) { f.shortReplyBytes = 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cycles(1);
    sim::SimMeter& bad = bridge.meter(1);
    bad.faults.commands = {0x22};
    c.fault(bad.faults);
    const auto readouts = [&bad]() {
      int n = 0;
      for (uint8_t b : bad.received) n += b == 0x22;
      return n;
    };
    const int before = readouts();
    cycles(60);  // 30 s
    // 4 misses in a row, then asked at about 1, 3, 7, 15, 23 and 31 s.
    const int asked = readouts() - before;
    EXPECT_GE(asked, 7);
    EXPECT_LE(asked, 10);
    EXPECT_TRUE(
        memo.has("Meter 1 (Fenwa, serial ZR001002) has missed 4 cycles; it is asked "
                 "again after 1 s, then less often, up to every 8 s, until it answers."));
    // Meter 0 was read every cycle.
    const int row = acq.sampleCount - 1;
    EXPECT_NEAR(at(row, 0), -10, 0.05);
    EXPECT_FALSE(acq.standIn[0]);
    EXPECT_TRUE(acq.standIn[24]);

    bad.faults = {};
    cycles(17);  // at most 8 s until it is asked again
    const int last = acq.sampleCount - 1;
    EXPECT_FALSE(acq.standIn[24]) << "not measured again within the longest retry";
    EXPECT_NEAR(at(last, 24), -12, 0.05);
    // and from then on every cycle
    const int asks = readouts();
    cycles(3);
    EXPECT_EQ(readouts() - asks, 3);
    memo.all.clear();
  }
}

// A meter that sends bytes nobody asked for, without end, costs the others' cycle at most one
// time-out an attempt: once it has failed, its line is drained for no longer than a reply may
// take; meter 0 keeps every reading.
TEST_F(MeterFaultsTest, ABabblingMeterCostsTheOthersAtMostOneTimeOutAnAttempt) {
  cycles(1);
  sim::SimMeter& bad = bridge.meter(1);
  bad.plan.push_back({bad.exchanges() + 1, sim::FaultKind::Babble});
  uint64_t longest = 0;
  for (int i = 0; i < 12; ++i) {
    const uint64_t before = clock.monotonicMillis();
    acq.AcquireOnce();
    longest = std::max(longest, clock.monotonicMillis() - before);
    clock.advanceMillis(500);
    EXPECT_FALSE(acq.standIn[0]) << "meter 0 lost a reading in cycle " << i;
  }
  EXPECT_LE(longest, 2 * uint64_t{TZYBASIC::kReplyTimeoutMs});
  EXPECT_TRUE(acq.standIn[24]);
}

TEST_F(MeterFaultsTest, ShortLateAndGarbledRepliesAreInvalidNeverDecodedAsReadings) {
  struct Case {
    const char* what;
    void (*fault)(sim::Faults&);
    bool wholeMeter;
  } cases[] = {
      {"short", [](sim::Faults& f) { f.shortReplyBytes = 10; }, true},
      {"late", [](sim::Faults& f) { f.lateReplyMs = 1500; }, true},
      {"garbage", [](sim::Faults& f) { f.wrongBytes = true; }, false},
      {"out of range",
       [](sim::Faults& f) {
         f.outOfRangeChannels = {1, 2};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cycles(1);
    const int row = acq.sampleCount;
    bridge.meter(1).faults.commands = {0x22};
    c.fault(bridge.meter(1).faults);
    for (auto& s : acq.stats) s.nanCount = 0;
    // A level the meter did not have before: a decoded reading would show it.
    for (int ch = 0; ch < 3; ++ch) {
      sim::Signal s = bridge.meter(1).config().channelSignals[ch];
      s.levelDbm -= 20;
      bridge.meter(1).setSignal(ch, s);
    }
    cycles(1);
    bridge.meter(1).faults = {};
    for (int ch = 0; ch < 3; ++ch) {
      sim::Signal s = bridge.meter(1).config().channelSignals[ch];
      s.levelDbm += 20;
      bridge.meter(1).setSignal(ch, s);
    }
    EXPECT_NEAR(at(row, 0), -10, 0.05);
    EXPECT_NEAR(at(row, 25), -13, 0.05);
    EXPECT_NEAR(at(row, 26), -14, 0.05);
    EXPECT_EQ(acq.stats[1].nanCount, 1);
    EXPECT_EQ(acq.stats[2].nanCount, 1);
    if (c.wholeMeter) {
      EXPECT_NEAR(at(row, 24), -12, 0.05);
    } else if (std::string(c.what) == "out of range") {
      EXPECT_NEAR(at(row, 24), -32, 0.05) << "channel 0 of meter 1 arrived in range";
      EXPECT_EQ(acq.stats[0].nanCount, 0);
    }
    cycles(2);  // the late bytes are drained before the next request
    EXPECT_NEAR(at(acq.sampleCount - 1, 24), -12, 0.05);
    EXPECT_NEAR(at(acq.sampleCount - 1, 26), -14, 0.05);
  }
}

TEST_F(MeterFaultsTest, AVanishedMeterIsFoundAgainByItsSerialNumber) {
  cycles(1);
  bridge.unplug(1);
  cycles(3);
  EXPECT_TRUE(acq.health.anyGone());
  EXPECT_TRUE(memo.has("is gone from its bridge"));
  EXPECT_EQ(notices(), 1);
  bridge.plugBack(1);
  // It is looked for every few seconds, not on every cycle.
  cycles(8);
  EXPECT_FALSE(acq.health.anyGone());
  EXPECT_TRUE(memo.has("is reconnected and answers again"));
  EXPECT_EQ(acq.health.state(1).reconnects, 1);
  EXPECT_EQ(bridge.openHandles(), 2u) << "the dead handle was closed, not leaked";
  EXPECT_NE(usbCurrentHandle, 0u);
  // Its channels resume with the chosen settings.
  EXPECT_NEAR(at(acq.sampleCount - 1, 25), -13, 0.05);
  EXPECT_TRUE(rack.meter(1)->chBuffer[1].active);
  EXPECT_EQ(bridge.meter(1).waveIndex(0), rack.meter(1)->chBuffer[0].waveIndex);
  EXPECT_NEAR(at(acq.sampleCount - 1, 0), -10, 0.05);
}

TEST_F(MeterFaultsTest, AMeterThatNeverComesBackIsReportedLost) {
  cycles(1);
  bridge.unplug(1);
  cycles(20);
  EXPECT_TRUE(acq.health.anyGone());
  const auto summary = acq.health.Summary();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_NE(summary[1].find("LOST"), std::string::npos) << summary[1];
  EXPECT_NE(summary[1].find("20 failed cycle(s)"), std::string::npos) << summary[1];
  EXPECT_EQ(summary[0].find("LOST"), std::string::npos);
  EXPECT_NEAR(at(acq.sampleCount - 1, 0), -10, 0.05);
  EXPECT_EQ(acq.stats[0].nanCount, 20);  // channel number 0 of meter 1, replaced each time
}

// The same through the Linux serial backend: the meter's side of a pseudo-terminal closes.
TEST(MeterFaultsOverTty, AHangUpMidRunIsALostMeter) {
  ResetUSBLink();
  sim::MeterConfig config = simulatedRack(1)[0];
  for (auto& s : config.channelSignals) s.noiseDb = 0;
  sim::PtyMeterServer server(config);
  TtyBridge tty("/nonexistent-sysfs", {{server.slavePath(), "Elmar", config.serialNumber}});
  setBridge(&tty);
  {
    DeviceRack rack;
    ASSERT_EQ(rack.OpenDevices({1, {0}}, [](const std::string&) {}),
              DeviceRack::OpenResult::Opened);
    ChannelMap map(rack);
    rack.record(0)->active = true;
    map.Fill();
    Acquisition acq(rack, map);
    SampleTable table;
    table.setColumns(rack.totalChannels);
    acq.table = &table;
    ScriptedPrompts prompts;
    ScopedPrompts guard(prompts);
    Lines memo;
    acq.health.memo = [&](const std::string& l) { memo.all.push_back(l); };
    acq.AcquireOnce();
    EXPECT_NEAR(table.value(0, 0), -10, 0.05);
    server.hangUp();
    acq.AcquireOnce();
    acq.AcquireOnce();
    EXPECT_NEAR(table.value(2, 0), -10, 0.05);
    EXPECT_EQ(acq.stats[0].nanCount, 2);
    EXPECT_TRUE(acq.health.anyGone());
    EXPECT_TRUE(memo.has("stopped answering"));
  }
  setBridge(nullptr);
  ResetUSBLink();
}

}  // namespace
}  // namespace zerin
