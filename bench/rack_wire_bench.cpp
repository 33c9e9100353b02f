// A rack of 16 meters behind the pseudo-terminal server (real time: the tty backend, the
// serving threads, 921 600 baud lines, 2 ms packets):
// - the opening of the rack, one meter after the other (the meters' settling pauses and loads
//   in turn) and side by side (each meter on its own thread);
// - the channel readout of every meter, one round trip per meter and one for the rack;
// - the live cycle over all 384 channels, with the counter "cycles_per_s".
// The counter "stand_ins" counts readings that did not arrive in time (a starved host).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "simulator/pty_server.h"
#include "simulator/sim_bridge.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

constexpr int kMeters = 16;

// The meters' servers, started once for the whole program.
class Servers {
 public:
  static Servers& get() {
    static Servers s;
    return s;
  }
  // A fresh bridge over every server's port (handles start again at 1).
  std::unique_ptr<TtyBridge> bridge() const {
    return std::make_unique<TtyBridge>("/nonexistent-sysfs", ports_);
  }

 private:
  Servers() {
    for (const auto& c : simulatedRack(kMeters)) {
      servers_.push_back(std::make_unique<sim::PtyMeterServer>(c));
      ports_.push_back({servers_.back()->slavePath(), c.description, c.serialNumber});
    }
  }
  std::vector<std::unique_ptr<sim::PtyMeterServer>> servers_;
  std::vector<ExplicitPort> ports_;
};

DeviceSelection everyMeter() {
  DeviceSelection sel{kMeters, {}};
  for (int d = 0; d < kMeters; ++d) sel.selection.push_back(d);
  return sel;
}

// An open rack of every meter, every channel measured.
struct OpenRack {
  OpenRack() : tty(Servers::get().bridge()) {
    ResetUSBLink();
    setBridge(tty.get());
    opened =
        rack.OpenDevices(everyMeter(), [](const std::string&) {}) == DeviceRack::OpenResult::Opened;
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
    map.Fill();
  }
  ~OpenRack() {
    rack.CloseAll();
    setBridge(nullptr);
    ResetUSBLink();
  }
  std::unique_ptr<TtyBridge> tty;
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  bool opened = false;
};

// Arg 0: one meter after the other; 1: side by side.
void BM_OpenRackPty(benchmark::State& state) {
  Servers::get();
  int loaded = 0;
  for (auto _ : state) {
    auto tty = Servers::get().bridge();
    ResetUSBLink();
    setBridge(tty.get());
    DeviceRack rack;
    rack.openInParallel = state.range(0) != 0;
    loaded = 0;
    const auto memo = [&loaded](const std::string& line) {
      if (line.find("LoadModuleParameters = 1") != std::string::npos) ++loaded;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto result = rack.OpenDevices(everyMeter(), memo);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (result != DeviceRack::OpenResult::Opened) state.SkipWithError("the rack did not open");
    rack.CloseAll();
    setBridge(nullptr);
  }
  state.counters["meters_loaded"] = loaded;
}
BENCHMARK(BM_OpenRackPty)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The wire part of a cycle alone. Arg 0: GetChannelBuffer of each meter in turn (a round trip
// each); 1: every meter asked, then every reply taken (one round trip).
void BM_RackReadoutPty(benchmark::State& state) {
  OpenRack r;
  if (!r.opened) state.SkipWithError("the rack did not open");
  const bool oneRoundTrip = state.range(0) != 0;
  int failed = 0;
  for (auto _ : state) {
    if (oneRoundTrip) {
      std::array<TZYBASIC*, kMeters> lines{};
      for (int d = 0; d < kMeters; ++d) {
        TUSBOPM* m = r.rack.meter(d);
        if (m->ReadyLine()) m->RequestChannelBuffer();
        lines[d] = m;
      }
      TZYBASIC::AwaitReplies(lines.data(), lines.size());
      for (int d = 0; d < kMeters; ++d) failed += r.rack.meter(d)->CollectChannelBuffer() != 1;
    } else {
      for (int d = 0; d < kMeters; ++d) failed += r.rack.meter(d)->GetChannelBuffer() != 1;
    }
  }
  state.counters["readouts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_RackReadoutPty)
    ->ArgName("one_round_trip")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The live cycle (AcquireOnce: readouts, conversions, statistics) over all 384 channels.
// Arg: "Measure Temperature" off (0) or on (1: meter 0's temperature every cycle).
void BM_LiveCyclePty(benchmark::State& state) {
  OpenRack r;
  if (!r.opened) state.SkipWithError("the rack did not open");
  r.acq.options.measureTemperature = state.range(0) != 0;
  for (auto _ : state) r.acq.AcquireOnce();
  int standIns = 0;
  for (int d = 0; d < kMeters; ++d) standIns += r.acq.health.state(d).replacedReadings;
  state.counters["cycles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stand_ins"] = standIns;
}
BENCHMARK(BM_LiveCyclePty)
    ->ArgName("temperature")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
