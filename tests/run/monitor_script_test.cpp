// The simulated meters play a test (a drift of each path's own, a common drift of each meter's
// source, drops of given depth and length at given times) and the watch over the paths is
// judged against the script through the real link, driver and cycle on a fake clock: every drop
// longer than the shortest event is found once, on its channel, with its length within one
// cycle; nothing is found where nothing was scripted; the monitor channel takes the source's
// drift off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "run/run_monitor.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

struct ScriptedDrop {
  int slot;
  double atSeconds, lengthSeconds, depthDb;
};

struct Script {
  const char* name;
  double periodMs;
  double minimumMs;
  double sourceDriftDbPerSecond;  // meter 0's source
  std::vector<ScriptedDrop> drops;
};

class MonitorScriptTest : public testing::SimRackTest,
                          public ::testing::WithParamInterface<Script> {
 protected:
  // Two meters; meter 0's channel 24 is its monitor path. Path 3 drifts on its own.
  void play(const Script& s, double seconds) {
    auto configs = simulatedRack(2);
    for (auto& c : configs)
      for (auto& sig : c.channelSignals) {
        sig.kind = sim::SignalKind::Constant;
        sig.noiseDb = 0.01;
      }
    configs[0].sourceDriftDbPerSecond = s.sourceDriftDbPerSecond;
    configs[0].channelSignals[2].kind = sim::SignalKind::Drift;
    configs[0].channelSignals[2].driftDbPerSecond = kOwnDrift;
    for (const ScriptedDrop& d : s.drops)
      configs[static_cast<size_t>(d.slot / 24)]
          .channelSignals[static_cast<size_t>(d.slot % 24)]
          .drops.push_back({d.atSeconds, d.lengthSeconds, d.depthDb});
    createdMs_ = clock.monotonicMillis();
    for (auto& c : configs) addMeter(c);
    DeviceSelection sel;
    sel.usbDevices = 2;
    sel.selection = {0, 1};
    ASSERT_EQ(rack.OpenDevices(sel, [](const std::string&) {}), DeviceRack::OpenResult::Opened);
    rack.AutoRange();
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
    map.Fill();

    MonitorSettings corrected;
    corrected.monitor[0] = 23;
    corrected.eventDb = 0.5;
    corrected.eventMinMs = static_cast<int64_t>(s.minimumMs);
    MonitorSettings plain = corrected;
    plain.monitor.fill(-1);
    plain.eventDb = 0;
    monitor.Configure(corrected);
    uncorrected.Configure(plain);
    acq.record = monitor.Through(uncorrected.Through(nullptr));
    std::string error;
    ASSERT_TRUE(monitor.StartRun("", "", error));
    ASSERT_TRUE(uncorrected.StartRun("", "", error));
    firstMs_ = clock.monotonicMillis();
    const int cycles = static_cast<int>(seconds * 1000 / s.periodMs);
    // Whatever a cycle's transfers took, the next starts one period after the last.
    for (int i = 0; i < cycles; ++i) {
      const uint64_t start = clock.monotonicMicros();
      lastMs_ = clock.monotonicMillis();
      acq.AcquireOnce();
      const uint64_t next = start + static_cast<uint64_t>(s.periodMs * 1000);
      if (clock.monotonicMicros() < next) clock.sleepMicros(next - clock.monotonicMicros());
    }
    monitor.EndRun();
    uncorrected.EndRun();
  }

  // The scripted time of a run time (ms after the first sample).
  double scriptSeconds(double runMs) const {
    return (runMs + static_cast<double>(firstMs_ - createdMs_)) / 1000.0;
  }

  static constexpr double kOwnDrift = 0.04;  // dB/s of path 3
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  RunMonitor monitor{rack, map, acq};
  RunMonitor uncorrected{rack, map, acq};
  uint64_t createdMs_ = 0, firstMs_ = 0, lastMs_ = 0;
};

const Script kScripts[] = {
    {"NothingScripted", 5, 20, 0.0, {}},
    {"DropsOnBothMetersSourceDrifting",
     5,
     20,
     0.02,
     {{5, 1.0, 0.2, -2.0},
      {5, 3.0, 0.03, -1.5},
      {30, 2.0, 0.05, -3.0},
      {8, 2.5, 0.008, -2.0},  // shorter than the shortest event: none
      {47, 4.0, 0.5, 1.0}}},  // a rise counts too
    {"FastCycleLongDrop", 2, 10, 0.05, {{12, 0.5, 2.0, -0.8}, {12, 3.0, 0.012, -4}}},
};

TEST_P(MonitorScriptTest, DetectionMatchesTheScript) {
  const Script& s = GetParam();
  play(s, 5.0);
  std::vector<int> foundPerDrop(s.drops.size(), 0);
  for (const MonitorEvent& e : monitor.events()) {
    const double at = scriptSeconds(e.startMs);
    int match = -1;
    for (size_t k = 0; k < s.drops.size(); ++k) {
      const ScriptedDrop& d = s.drops[k];
      if (d.slot == e.slot && at >= d.atSeconds - 0.002 &&
          at <= d.atSeconds + s.periodMs / 1000 + 0.002)
        match = static_cast<int>(k);
    }
    ASSERT_GE(match, 0) << "an event on CH" << e.slot + 1 << " at " << at
                        << " s where nothing was scripted";
    ++foundPerDrop[static_cast<size_t>(match)];
    const ScriptedDrop& d = s.drops[static_cast<size_t>(match)];
    EXPECT_NEAR(e.durationMs, d.lengthSeconds * 1000, s.periodMs + 1) << "CH" << e.slot + 1;
    EXPECT_NEAR(e.deepestDb, d.depthDb, 0.1);
    EXPECT_EQ(e.serial, rack.meterOfSlot(e.slot)->serialNumberUSB);
  }
  for (size_t k = 0; k < s.drops.size(); ++k) {
    const bool longEnough = s.drops[k].lengthSeconds * 1000 >= s.minimumMs + s.periodMs;
    const bool tooShort = s.drops[k].lengthSeconds * 1000 < s.minimumMs - s.periodMs;
    if (longEnough) {
      EXPECT_EQ(foundPerDrop[k], 1) << "drop " << k;
    }
    if (tooShort) {
      EXPECT_EQ(foundPerDrop[k], 0) << "drop " << k;
    }
  }
  // The monitor takes the source's drift off: what is left of a steady path is its noise, of a
  // drifting path its own drift; without the monitor the source's drift shows.
  // A cycle's transfers take time of their own: the drifts run over the time the run took.
  const double seconds = static_cast<double>(lastMs_ - firstMs_) / 1000.0;
  EXPECT_NEAR(monitor.change(10).now, 0, 0.05);
  EXPECT_NEAR(uncorrected.change(10).now, s.sourceDriftDbPerSecond * seconds, 0.05);
  EXPECT_NEAR(monitor.change(2).now, kOwnDrift * seconds, 0.05);
  EXPECT_NEAR(uncorrected.change(40).now, 0, 0.05);  // meter 1 has no source drift
}

INSTANTIATE_TEST_SUITE_P(Scripts, MonitorScriptTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zerin
