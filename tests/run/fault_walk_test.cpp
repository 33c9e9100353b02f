// Every exchange of a whole session failed in turn, in every way a line fails: two meters are
// opened and their tables loaded, references captured, a timed run of 20 samples taken with a
// reconnection in it, and the rack closed. After each case the invariants hold: no value is
// recorded as measured unless that cycle's readout arrived whole and the meter's tables were
// read; a failed exchange is told; no cycle waits beyond its bound; the session ends with every
// handle closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "rack/references.h"
#include "rack/run_journal_feed.h"
#include "run/acquisition.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

constexpr int kSamples = 20;
constexpr int kUnplugAfter = 8;           // the meter under test vanishes after this sample
constexpr int kCycleMs = 500;             // the period of the run
constexpr uint64_t kCycleBoundMs = 3000;  // a cycle's waits: drains, time-outs, one reconnection
constexpr double kTolerance = 0.02;       // dB beyond the light's range during the cycle

// What the journal is told: meter lines and stand-ins.
struct Journal final : JournalEvents {
  std::vector<std::string> lines;
  int standIns = 0;
  void runStarted(const JournalRunStart&) override {}
  void runEnded(int, const std::string&) override {}
  void references(const std::vector<JournalReference>&) override {}
  void dataFile(const std::string&, const std::string&, const std::string&) override {}
  void meterFault(int slot, const std::string& text) override {
    lines.push_back(std::to_string(slot) + ": " + text);
  }
  void standIn(int, int) override { ++standIns; }
  void sampleDone(int) override {}
};

struct Outcome {
  std::vector<std::string> failures;  // broken invariants, in words
  int exchanges = 0;                  // exchanges of the meter under test
  bool fired = false;                 // the planned fault took effect
};

class FaultWalk : public testing::SimRackTest {
 protected:
  // Ticked slots: three channels of each meter.
  static constexpr int kSlots[] = {0, 5, 23, 24, 30, 47};

  // The whole session with `fault` planned on meter `under` (0 = no fault).
  Outcome session(int under, sim::PlannedFault fault) {
    Outcome out;
    const auto fail = [&out](const std::string& what) { out.failures.push_back(what); };
    ResetUSBLink();
    auto sim = std::make_unique<SimBridge>();
    for (sim::MeterConfig c : simulatedRack(2)) {
      for (sim::Signal& s : c.channelSignals) {
        s.kind = sim::SignalKind::Drift;  // a stale reading is off by the drift of a cycle
        s.driftDbPerSecond = 0.5;
        s.noiseDb = 0;
      }
      sim->add(c);
    }
    // The meter object under test (plugging it back makes a new one).
    const std::shared_ptr<sim::SimMeter> meter = sim->device(under).meter;
    if (fault.exchange > 0) meter->plan.push_back(fault);
    setBridge(sim.get());
    prompts.asked.clear();

    std::vector<std::string> told;
    const auto toldAbout = [&told, &journal = journal_, &prompts = prompts](int d) {
      const std::string name = "Meter " + std::to_string(d) + " ";
      const std::string slot = "[" + std::to_string(d) + "]";
      const auto names = [&](const std::string& t) {
        return t.find(name) != std::string::npos || t.find(slot) != std::string::npos ||
               t.find("Meter " + std::to_string(d) + ":") != std::string::npos;
      };
      for (const auto& t : told)
        if (names(t)) return true;
      for (const auto& t : journal.lines)
        if (names(t) || t.rfind(std::to_string(d) + ": ", 0) == 0) return true;
      for (const auto& a : prompts.asked)
        if (names(a.text)) return true;
      return false;
    };
    journal_ = Journal{};

    {
      DeviceRack rack;
      rack.openInParallel = false;
      const uint64_t openStart = clock.monotonicMillis();
      const DeviceRack::OpenResult opened =
          rack.OpenDevices({2, {0, 1}}, [&told](const std::string& l) { told.push_back(l); });
      if (clock.monotonicMillis() - openStart > 2 * 60'000) fail("opening took too long");
      if (opened == DeviceRack::OpenResult::Opened && rack.USBDevices == 2) {
        ChannelMap map{rack};
        for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = false;
        for (int g : kSlots) rack.record(g)->active = true;
        map.Fill();
        RunJournalFeed feed{rack, map};
        feed.journal = &journal_;

        // References: a captured one is the light of that moment, a missed one stays 0.
        const uint64_t refStart = clock.monotonicMicros();
        std::array<std::pair<double, double>, 48> lightAtRef{};
        for (int g : kSlots) lightAtRef[g].first = light(*sim, g);
        TakeReferences(rack, map, feed);
        for (int g : kSlots) lightAtRef[g].second = light(*sim, g);
        if (clock.monotonicMicros() - refStart > 30'000'000) fail("reference capture too long");
        for (int g : kSlots) {
          const ReferenceCell ref = ReferenceOf(rack, g);
          if (ref.reference == 0) continue;
          if (!within(ref.reference, lightAtRef[g].first, lightAtRef[g].second))
            fail("slot " + std::to_string(g) + ": reference " + std::to_string(ref.reference) +
                 " is not the light captured");
        }

        SampleTable table;
        table.setColumns(rack.totalChannels);
        Acquisition acq{rack, map};
        acq.table = &table;
        acq.journal = &journal_;
        acq.health.memo = [&told](const std::string& l) { told.push_back(l); };
        for (int n = 0; n < kSamples; ++n) {
          std::array<std::pair<double, double>, 48> range{};
          for (int g : kSlots) range[g].first = light(*sim, g);
          const uint64_t start = clock.monotonicMillis();
          acq.AcquireOnce();
          if (clock.monotonicMillis() - start > kCycleBoundMs)
            fail("sample " + std::to_string(n) + " took " +
                 std::to_string(clock.monotonicMillis() - start) + " ms");
          for (int g : kSlots) range[g].second = light(*sim, g);
          for (int g : kSlots) {
            const double v = table.value(n, g);
            // A stand-in, or a channel not measured at all (left empty in the data file).
            if (acq.standIn[g] || std::isnan(v)) continue;
            if (!within(v, range[g].first, range[g].second))
              fail("sample " + std::to_string(n) + " slot " + std::to_string(g) + ": " +
                   std::to_string(v) + " recorded as measured, light " +
                   std::to_string(range[g].first) + " .. " + std::to_string(range[g].second));
          }
          if (n == kUnplugAfter) {
            sim->unplug(1);
            clock.advanceMillis(kCycleMs);
            sim->plugBack(1);  // found again at the next attempt
          }
          clock.advanceMillis(kCycleMs);
        }
      } else if (fault.exchange == 0) {
        fail("the rack did not open without a fault");
      }
    }
    if (sim->openHandles() != 0) fail("handles left open: " + std::to_string(sim->openHandles()));
    out.exchanges = meter->exchanges();
    out.fired = !meter->fired.empty();
    if (out.fired && !toldAbout(under)) fail("the failed exchange was not told");
    setBridge(&bridge);
    return out;
  }

  // The light of slot g now (dBm, absolute) as the meter sees it.
  static double light(SimBridge& sim, int g) {
    return sim.meter(static_cast<size_t>(g / 24)).modelledPower(g % 24);
  }
  static bool within(double v, double a, double b) {
    return v >= std::min(a, b) - kTolerance && v <= std::max(a, b) + kTolerance;
  }

  Journal journal_;
};

TEST_F(FaultWalk, EveryExchangeFailedInEveryWay) {
  const sim::FaultKind kinds[] = {
      sim::FaultKind::NoReply,     sim::FaultKind::Cut,         sim::FaultKind::WrongEcho,
      sim::FaultKind::WrongLength, sim::FaultKind::BytesBefore, sim::FaultKind::Late,
      sim::FaultKind::BridgeGone,  sim::FaultKind::Babble,
  };
  for (int under : {0, 1}) {
    const Outcome healthy = session(under, {});
    ASSERT_TRUE(healthy.failures.empty()) << healthy.failures.front();
    ASSERT_GT(healthy.exchanges, 50);
    for (sim::FaultKind kind : kinds) {
      int fired = 0;
      for (int k = 1; k <= healthy.exchanges; ++k) {
        const Outcome o = session(under, {k, kind});
        fired += o.fired;
        EXPECT_TRUE(o.failures.empty())
            << "meter " << under << ", exchange " << k << ", " << sim::faultKindName(kind) << ": "
            << o.failures.front() << (o.failures.size() > 1 ? " (and more)" : "");
        if (!o.failures.empty()) break;  // one case per kind is enough to read
      }
      if (kind != sim::FaultKind::WrongEcho) {
        EXPECT_GT(fired, 0) << sim::faultKindName(kind);
      }
    }
  }
}

}  // namespace
}  // namespace zerin
