// The wire against every kind of line: the live cycle and the single readings go through the
// real link and driver to simulated meters whose replies come slowly, in pieces, paused, after
// the host gave up, cut short, garbled or not at all; in the process (fake clock) and over
// pseudo-terminals (real time, short time-outs). Whatever the line does, a value recorded as
// measured is the meter's value of that cycle, and a healthy meter beside a misbehaving one
// stays exact.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "seams/prompts.h"
#include "simulator/pty_server.h"
#include "simulator/sim_bridge.h"
#include "usb/link.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

using sim::LineMode;

struct ModeCase {
  const char* name;
  LineMode mode;
  bool readingsFail;  // the mode makes readings invalid (else every one arrives)
};

const ModeCase kModes[] = {
    {"healthy", LineMode::Healthy, false},
    {"slow line 115200 baud", LineMode::SlowLine, false},
    {"16 ms packets", LineMode::SlowPackets, false},
    {"pause inside the time-out", LineMode::PauseInside, false},
    {"pause after the first packet", LineMode::PauseAtPacketEdge, false},
    {"pause beyond the time-out", LineMode::PauseBeyond, true},
    {"released after the time-out", LineMode::AfterTimeout, true},
    {"silent", LineMode::Silent, true},
    {"short", LineMode::Short, true},
    {"late", LineMode::Late, true},
    {"garbage", LineMode::Garbage, true},
};

// The meters behind a bridge: in the process or over pseudo-terminals.
class Wire {
 public:
  virtual ~Wire() = default;
  virtual void with(int meter, const std::function<void(sim::SimMeter&)>& f) = 0;
  virtual Bridge& bridge() = 0;
  // The host's reply time-out for the driver, and a pause between cycles.
  virtual uint32_t replyTimeoutMs() const = 0;
  virtual void between() {}
  // A meter that kept failing is asked on the slower retry schedule: the cycles after its fault
  // are taken this far apart (in the process only: over pseudo-terminals the faults are too
  // short for the schedule to begin), so that each of them asks it.
  virtual void wait(uint64_t) {}
};

std::vector<sim::MeterConfig> rackConfigs(int n) {
  auto configs = simulatedRack(n);  // 420, 420, 1260: both conversion paths
  for (auto& c : configs)
    for (auto& s : c.channelSignals) s.noiseDb = 0;
  return configs;
}

class InProcess final : public Wire {
 public:
  explicit InProcess(int n) {
    for (const auto& c : rackConfigs(n)) sim_.add(c);
  }
  void with(int meter, const std::function<void(sim::SimMeter&)>& f) override {
    f(sim_.meter(meter));
  }
  Bridge& bridge() override { return sim_; }
  uint32_t replyTimeoutMs() const override { return TZYBASIC::kReplyTimeoutMs; }
  void between() override { clock_.advanceMillis(1); }
  void wait(uint64_t ms) override { clock_.advanceMillis(ms); }

 private:
  FakeClock clock_;
  ScopedClock guard_{clock_};
  SimBridge sim_;
};

class OverPty final : public Wire {
 public:
  static constexpr uint32_t kTimeoutMs = 60;
  explicit OverPty(int n) {
    std::vector<ExplicitPort> ports;
    for (const auto& c : rackConfigs(n)) {
      servers_.push_back(std::make_unique<sim::PtyMeterServer>(c));
      servers_.back()->withMeter([](sim::SimMeter& m) { m.setHostTimeout(kTimeoutMs); });
      ports.push_back({servers_.back()->slavePath(), c.description, c.serialNumber});
    }
    tty_ = std::make_unique<TtyBridge>("/nonexistent-sysfs", ports);
  }
  void with(int meter, const std::function<void(sim::SimMeter&)>& f) override {
    servers_.at(meter)->withMeter(f);
  }
  Bridge& bridge() override { return *tty_; }
  uint32_t replyTimeoutMs() const override { return kTimeoutMs; }

 private:
  std::vector<std::unique_ptr<sim::PtyMeterServer>> servers_;
  std::unique_ptr<TtyBridge> tty_;
};

// What the data file would get: one value per measured slot and sample.
struct Recorded : RecordSink {
  std::vector<std::vector<double>> rows;
  std::vector<double> temperatures;
  void beginSample(int, const LocalDateTime&, const std::string&, double temperature,
                   const std::string&) override {
    rows.emplace_back(16 * 24, std::nan(""));
    temperatures.push_back(temperature);
  }
  void value(int slot, double x) override { rows.back()[slot] = x; }
  void endSample() override {}
};

// The light on channel c of meter d in step k: every step and channel its own level.
double level(int d, int c, int k) { return -10.0 - c - 3.0 * d - 0.25 * (k % 40); }

class WireModes : public ::testing::TestWithParam<bool> {
 protected:
  // The first n meters, opened with their parameters loaded. Opening waits for replies with the
  // driver's own time-outs, which a host starved of processor time can overrun over
  // pseudo-terminals; such a rack is opened again (its late replies are the next opening's to
  // drain), so that the cases below start from meters that opened whole.
  std::unique_ptr<DeviceRack> openRack(int n) {
    DeviceSelection sel{n, {}};
    for (int d = 0; d < n; ++d) sel.selection.push_back(d);
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto rack = std::make_unique<DeviceRack>();
      int loaded = 0;
      const auto memo = [&loaded](const std::string& line) {
        if (line.find("LoadModuleParameters = 1") != std::string::npos) ++loaded;
      };
      if (rack->OpenDevices(sel, memo) == DeviceRack::OpenResult::Opened && loaded == n) {
        for (int d = 0; d < n; ++d) rack->meter(d)->replyTimeoutMs = wire_->replyTimeoutMs();
        return rack;
      }
      rack->CloseAll();
    }
    ADD_FAILURE() << "the rack of " << n << " meters did not open";
    return nullptr;
  }

  void SetUp() override {
    ResetUSBLink();
    if (GetParam()) {
      wire_ = std::make_unique<OverPty>(3);
    } else {
      wire_ = std::make_unique<InProcess>(3);
    }
    setBridge(&wire_->bridge());
  }
  void TearDown() override {
    setBridge(nullptr);
    ResetUSBLink();
  }
  void setLevels(int k) {
    for (int d = 0; d < 3; ++d) {
      wire_->with(d, [&](sim::SimMeter& m) {
        for (int c = 0; c < 24; ++c) {
          sim::Signal s = m.config().channelSignals[c];
          s.levelDbm = level(d, c, k);
          m.setSignal(c, s);
        }
        m.setTemperatureRaw(static_cast<uint16_t>(1700 + k));
      });
    }
  }
  std::unique_ptr<Wire> wire_;
  ScriptedPrompts prompts_;
  ScopedPrompts promptsGuard_{prompts_};
};

// Meter 0 stays healthy; meters 1 (a 420) and 2 (a 1260, linear) get the line mode on their
// channel readout. Channels 0, 1 of meter 0, 2, 3 of meter 1 and 4, 5 of meter 2 are measured,
// so each meter has its own channel numbers in the invalid-reading counts.
TEST_P(WireModes, LiveCycleRecordsOnlyTheMetersValuesOfThatCycle) {
  const auto opened = openRack(3);
  ASSERT_TRUE(opened);
  DeviceRack& rack = *opened;
  for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
  const std::vector<int> slots = {0, 1, 24 + 2, 24 + 3, 48 + 4, 48 + 5};
  for (int g : slots) rack.record(g)->active = true;
  ChannelMap map(rack);
  map.Fill();
  Acquisition acq(rack, map);
  Recorded file;
  acq.record = &file;

  const int kFaulty = GetParam() ? 2 : 6;
  // Over pseudo-terminals the host's scheduler sets the timing: a loaded host can let even a
  // healthy reply miss its time-out. There only the invariant is checked (a value recorded as
  // measured is that cycle's); which readings fail is checked on the fake clock in the process.
  const bool exactTiming = !GetParam();
  const int kAfter = 4;  // a line recovers once the late replies are drained
  int k = 0;
  for (const ModeCase& mode : kModes) {
    SCOPED_TRACE(mode.name);
    for (int d : {1, 2})
      wire_->with(d, [&](sim::SimMeter& m) { m.setLineMode(mode.mode, {0x22}); });
    int replaced = 0;
    for (int step = 0; step < kFaulty + kAfter; ++step, ++k) {
      if (step == kFaulty) {
        for (int d : {1, 2})
          wire_->with(d, [](sim::SimMeter& m) { m.setLineMode(LineMode::Healthy); });
      }
      setLevels(k);
      std::array<int, 24> nanBefore{};
      for (int c = 0; c < 24; ++c) nanBefore[c] = acq.stats[c].nanCount;
      const auto lastValid = acq.lastValid;
      if (step >= kFaulty) wire_->wait(MeterHealth::kLongestRetryMs);
      acq.AcquireOnce();
      wire_->between();
      const std::vector<double>& row = file.rows.back();
      for (int g : slots) {
        const int d = g / 24, c = g % 24;
        const bool standIn = acq.stats[c].nanCount == nanBefore[c] + 1;
        if (standIn) {
          ++replaced;
          if (exactTiming) {
            EXPECT_FALSE(d == 0) << "the healthy meter lost a reading, step " << step;
          }
          if (!std::isnan(lastValid[g])) {
            EXPECT_DOUBLE_EQ(row[g], lastValid[g]);
          }
        } else {
          EXPECT_NEAR(row[g], level(d, c, k), 0.01) << "slot " << g << ", step " << step;
        }
        if (exactTiming && step == kFaulty + kAfter - 1) {
          EXPECT_FALSE(standIn) << "slot " << g << " did not recover";
        }
      }
    }
    if (!exactTiming) continue;
    if (mode.readingsFail) {
      EXPECT_GT(replaced, 0);
    } else {
      EXPECT_EQ(replaced, 0);
    }
  }
}

// Meter 0's temperature is asked in the same write as its readout, and both replies are taken
// as one. With the line mode on the temperature's reply alone and on both: the temperature
// recorded is that cycle's or none, a reading recorded as measured is that cycle's, and meter 0
// gives both or neither (a readout whose temperature did not come whole is not decoded either:
// its bytes could be anything). Each reply has its own time-out from the end of the one before,
// as if asked in turn. Meter 1 beside it stays exact.
TEST_P(WireModes, LiveCycleTemperatureIsThatCyclesOrNone) {
  const auto opened = openRack(2);
  ASSERT_TRUE(opened);
  DeviceRack& rack = *opened;
  for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
  const std::vector<int> slots = {0, 1, 24 + 2};
  for (int g : slots) rack.record(g)->active = true;
  ChannelMap map(rack);
  map.Fill();
  Acquisition acq(rack, map);
  acq.options.measureTemperature = true;
  acq.options.celsius = true;
  Recorded file;
  acq.record = &file;

  const int kFaulty = GetParam() ? 2 : 5;
  const bool exactTiming = !GetParam();  // see the live cycle above
  const int kAfter = 4;
  int k = 0;
  const std::set<uint8_t> replies[] = {{0x07}, {0x22, 0x07}};
  for (const std::set<uint8_t>& commands : replies) {
    for (const ModeCase& mode : kModes) {
      // No checksum on the wire: garbled bytes of the right length are not found out (records
      // out of range are, channel by channel: see the live cycle above).
      if (mode.mode == LineMode::Garbage) continue;
      SCOPED_TRACE(std::string(mode.name) + (commands.size() == 1 ? ", temperature" : ", both"));
      wire_->with(0, [&](sim::SimMeter& m) { m.setLineMode(mode.mode, commands); });
      int failed = 0;
      for (int step = 0; step < kFaulty + kAfter; ++step, ++k) {
        if (step == kFaulty)
          wire_->with(0, [](sim::SimMeter& m) { m.setLineMode(LineMode::Healthy); });
        setLevels(k);
        std::array<int, 24> nanBefore{};
        for (int c = 0; c < 24; ++c) nanBefore[c] = acq.stats[c].nanCount;
        if (step >= kFaulty) wire_->wait(MeterHealth::kLongestRetryMs);
        acq.AcquireOnce();
        wire_->between();
        const std::vector<double>& row = file.rows.back();
        const double t = file.temperatures.back();
        if (!std::isnan(t)) {
          EXPECT_DOUBLE_EQ(t, (1700 + k - 1615) * 704 / 4095.0) << "step " << step;
        }
        for (int g : slots) {
          const int d = g / 24, c = g % 24;
          const bool standIn = acq.stats[c].nanCount == nanBefore[c] + 1;
          if (!standIn) {
            EXPECT_NEAR(row[g], level(d, c, k), 0.01) << "slot " << g << ", step " << step;
          }
          if (d == 0) {
            EXPECT_EQ(standIn, std::isnan(t)) << "slot " << g << ", step " << step;
          } else if (exactTiming) {
            EXPECT_FALSE(standIn) << "the healthy meter lost a reading, step " << step;
          }
        }
        failed += std::isnan(t);
        if (exactTiming && step == kFaulty + kAfter - 1) {
          EXPECT_FALSE(std::isnan(t)) << "no recovery";
        }
      }
      if (exactTiming) {
        EXPECT_EQ(failed > 0, mode.readingsFail);
      }
    }
  }
}

// Single readings (power, analog, temperature) of meter 1 with the line mode on 0x03 and 0x07:
// either the reading of that moment or a failure, never another reply's bytes.
TEST_P(WireModes, SingleReadingsAreRightOrFail) {
  const auto rack = openRack(2);
  ASSERT_TRUE(rack);
  TUSBOPM& m = *rack->meter(1);
  m.setChannel(2);
  const bool exactTiming = !GetParam();  // see the live cycle above
  int k = 0;
  for (const ModeCase& mode : kModes) {
    if (mode.mode == LineMode::Garbage) continue;  // no checksum on the wire: see the live cycle
    SCOPED_TRACE(mode.name);
    wire_->with(1, [&](sim::SimMeter& s) { s.setLineMode(mode.mode, {0x03, 0x07}); });
    int failed = 0;
    for (int step = 0; step < 8; ++step, ++k) {
      if (step == 4) wire_->with(1, [](sim::SimMeter& s) { s.setLineMode(LineMode::Healthy); });
      setLevels(k);
      double power = 0;
      const int r = m.ReadPower(power);
      if (r == 1) {
        EXPECT_NEAR(power, level(1, 2, k), 0.01) << "step " << step;
      } else {
        EXPECT_EQ(r, -1);
        ++failed;
      }
      int raw = 0;
      if (m.ReadTemperature(raw) == 1) {
        EXPECT_EQ(raw, 1700 + k) << "step " << step;
      } else {
        EXPECT_EQ(raw, 0);
        ++failed;
      }
      wire_->between();
      if (exactTiming && step == 7) {
        EXPECT_EQ(r, 1) << "no recovery";
      }
    }
    if (exactTiming) {
      EXPECT_EQ(failed > 0, mode.readingsFail);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bridges, WireModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "OverPseudoTerminal" : "InProcess";
                         });

}  // namespace
}  // namespace zerin
