// The rack on the wire as a whole: a cycle asks every meter before it takes any reply, so one
// meter's silent, late or split reply must cost that meter its readings and no other's; and a
// rack opened side by side must tell the operator exactly what opening one meter after the
// other tells, in the same order, whatever a bad bridge among the good ones does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "simulator/pty_server.h"
#include "support/sim_fixture.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

// The light on channel c of meter d in cycle k: every cycle and channel its own level.
double level(int d, int c, int k) { return -10.0 - c - 3.0 * d - 0.25 * (k % 40); }

class OneRoundTripTest : public testing::SimRackTest {
 protected:
  // Three meters (420, 420, 1260: both conversion paths), channels 0..2 of each measured.
  void SetUp() override {
    for (auto c : simulatedRack(3)) {
      for (auto& s : c.channelSignals) s.noiseDb = 0;
      c.replyDelayMicros = 20'000;  // each meter takes its time: one round trip is visible
      addMeter(c);
    }
    ASSERT_EQ(rack.OpenDevices({3, {0, 1, 2}}, [](const std::string&) {}),
              DeviceRack::OpenResult::Opened);
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
    for (int g : kSlots) rack.record(g)->active = true;
    map.Fill();
    table.setColumns(rack.totalChannels);
    acq.table = &table;
  }
  // Cycle k with the meters' light set for it; returns the cycle's row.
  int cycle(int k) {
    for (int d = 0; d < 3; ++d) {
      for (int c = 0; c < 3; ++c) {
        sim::Signal s = bridge.meter(d).config().channelSignals[c];
        s.levelDbm = level(d, c, k);
        bridge.meter(d).setSignal(c, s);
      }
    }
    const int row = acq.sampleCount;
    acq.AcquireOnce();
    clock.advanceMillis(5);
    return row;
  }
  static constexpr int kSlots[] = {0, 1, 2, 24, 25, 26, 48, 49, 50};

  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  SampleTable table;
};

TEST_F(OneRoundTripTest, TheRackIsReadInOneRoundTrip) {
  cycle(0);
  const uint64_t before = clock.monotonicMillis();
  cycle(1);
  // Each meter answers 20 ms after its request: asked side by side, the rack answers in about
  // one such delay, not three.
  EXPECT_LT(clock.monotonicMillis() - before, 2 * 20 + 5);
  for (int g : kSlots) EXPECT_FALSE(acq.standIn[g]) << "slot " << g;
}

TEST_F(OneRoundTripTest, AMeterThatFailsItsReplyFailsAlone) {
  struct Case {
    const char* what;
    void (*fault)(sim::Faults&);
    bool fails;  // else the reply arrives whole in time, however it came
  } cases[] = {
      {"no reply", [](sim::Faults& f) { f.noReply = true; }, true},
      {"late reply", [](sim::Faults& f) { f.lateReplyMs = 300; }, true},
      {"split, the rest after the time-out",
       [](sim::Faults& f) {
         f.pauseAfterBytes = 10;
         f.pauseMs = 300;
       },
       true},
      {"split, the rest within the time-out",
       [](sim::Faults& f) {
         f.pauseAfterBytes = 10;
         f.pauseMs = 100;
       },
       false},
  };
  int k = 0;
  for (const Case& c : cases) {
    for (int bad = 0; bad < 3; ++bad) {
      SCOPED_TRACE(std::string(c.what) + ", meter " + std::to_string(bad));
      bridge.meter(bad).faults.commands = {0x22};
      c.fault(bridge.meter(bad).faults);
      const int row = cycle(++k);
      bridge.meter(bad).faults = {};
      for (int g : kSlots) {
        const int d = g / 24;
        const bool standIn = c.fails && d == bad;
        EXPECT_EQ(acq.standIn[g], standIn) << "slot " << g;
        if (!standIn) {
          EXPECT_NEAR(table.value(row, g), level(d, g % 24, k), 0.01) << "slot " << g;
        }
      }
      // The late bytes are drained before the meter's next request; then it answers again.
      clock.advanceMillis(400);
      cycle(++k);
      const int after = cycle(++k);
      for (int g : kSlots) {
        EXPECT_FALSE(acq.standIn[g]) << "slot " << g << " did not recover";
        EXPECT_NEAR(table.value(after, g), level(g / 24, g % 24, k), 0.01) << "slot " << g;
      }
    }
  }
}

// Over pseudo-terminals (the tty backend, where the meters open side by side): meter 1 of three
// is bad in some way; meters 0 and 2 are good.
struct BadBridge {
  const char* what;
  std::function<void(sim::MeterConfig&, ExplicitPort&)> config;
  std::function<void(sim::SimMeter&)> fault;
  DeviceRack::OpenResult result;
};

struct Told {
  std::vector<std::string> lines;     // status lines
  std::vector<std::string> messages;  // operator messages
  DeviceRack::OpenResult result{};
  int meters = 0;
};

Told openOverPty(const BadBridge& bad, bool parallel) {
  std::vector<std::unique_ptr<sim::PtyMeterServer>> servers;
  std::vector<ExplicitPort> ports;
  auto configs = simulatedRack(3);
  for (int d = 0; d < 3; ++d) {
    ExplicitPort port{"", configs[d].description, configs[d].serialNumber};
    if (d == 1) bad.config(configs[d], port);
    servers.push_back(std::make_unique<sim::PtyMeterServer>(configs[d]));
    if (d == 1 && bad.fault) servers.back()->withMeter(bad.fault);
    port.path = servers.back()->slavePath();
    ports.push_back(port);
  }
  TtyBridge tty("/nonexistent-sysfs", ports);
  ResetUSBLink();
  setBridge(&tty);
  ScriptedPrompts prompts;
  ScopedPrompts guard(prompts);
  Told told;
  {
    DeviceRack rack;
    rack.openInParallel = parallel;
    told.result =
        rack.OpenDevices({3, {0, 1, 2}}, [&](const std::string& l) { told.lines.push_back(l); });
    told.meters = rack.USBDevices;
  }
  for (const auto& a : prompts.asked) told.messages.push_back(a.text);
  setBridge(nullptr);
  ResetUSBLink();
  return told;
}

TEST(RackOpeningSideBySide, TellsWhatOpeningInTurnTellsInTheSameOrder) {
  const BadBridge cases[] = {
      {"unsupported description",
       [](sim::MeterConfig&, ExplicitPort& p) { p.description = "Elmar "; }, nullptr,
       DeviceRack::OpenResult::Opened},
      {"silent meter", [](sim::MeterConfig&, ExplicitPort&) {},
       [](sim::SimMeter& m) { m.faults.noReply = true; }, DeviceRack::OpenResult::Fatal},
      {"not our module", [](sim::MeterConfig& c, ExplicitPort&) { c.moduleId = 5; }, nullptr,
       DeviceRack::OpenResult::Fatal},
  };
  for (const BadBridge& bad : cases) {
    SCOPED_TRACE(bad.what);
    // Opening waits for replies with the driver's own time-outs, which a host starved of
    // processor time can overrun over pseudo-terminals (a status or module id then differs for
    // that reason alone): such a pair is opened again. An order that differs differs every time.
    Told inTurn, sideBySide;
    for (int attempt = 0; attempt < 3; ++attempt) {
      inTurn = openOverPty(bad, false);
      sideBySide = openOverPty(bad, true);
      if (inTurn.lines == sideBySide.lines && inTurn.messages == sideBySide.messages &&
          inTurn.result == bad.result && sideBySide.result == bad.result) {
        break;
      }
    }
    EXPECT_EQ(inTurn.result, bad.result);
    EXPECT_EQ(sideBySide.result, bad.result);
    EXPECT_EQ(sideBySide.lines, inTurn.lines);
    EXPECT_EQ(sideBySide.messages, inTurn.messages);
    EXPECT_EQ(sideBySide.meters, inTurn.meters);
    // Meter 0's lines come first and whole, then meter 1's; a fatal meter 1 ends them.
    ASSERT_GE(sideBySide.lines.size(), 7u);
    EXPECT_EQ(sideBySide.lines[0], "Serial Number: ZR001001");
    EXPECT_EQ(sideBySide.lines[3], "OPM-Init [0] device:0 = 0");
    EXPECT_EQ(sideBySide.lines[4], "USBopm[0]-LoadModuleParameters = 1");
    EXPECT_EQ(sideBySide.lines[5], "Serial Number: ZR001002");
    const bool meter2Told = sideBySide.lines.back() == "USBopm[1]-LoadModuleParameters = 1";
    EXPECT_EQ(meter2Told, bad.result == DeviceRack::OpenResult::Opened);
  }
}

}  // namespace
}  // namespace zerin
