// One bad meter never costs the rest: the cycle rate of a rack of 16 simulated meters on their
// usual line (921 600 baud, 2 ms latency timer), healthy and with one meter babbling (a stray
// byte every 3 ms, without end). The babbling meter costs one drain when it starts and then a
// short retry now and then; the others' rate is compared in the two runs (counter "cycles/s").
// The first seconds, in which the meter starts babbling and is found failing, are a warm-up
// outside the timing.
#include <benchmark/benchmark.h>

#include <string>

#include "run/acquisition.h"
#include "simulator/sim_bridge.h"

namespace zerin {
namespace {

constexpr int kMeters = 16;
constexpr int kBabbler = 5;

struct Rack16 {
  // `lockedLatencyMs` > 0: the bridges keep that latency timer (a user who may not lower it).
  explicit Rack16(bool babble, int lockedLatencyMs = 0) {
    ResetUSBLink();
    for (const auto& c : simulatedRack(kMeters)) {
      const size_t i = bridge.add(c);
      if (lockedLatencyMs > 0) {
        bridge.device(i).lockedLatencyMs = lockedLatencyMs;
        bridge.meter(i).setLatencyTimer(static_cast<uint32_t>(lockedLatencyMs));
      }
    }
    setBridge(&bridge);
    DeviceSelection sel;
    sel.usbDevices = kMeters;
    for (int i = 0; i < kMeters; ++i) sel.selection.push_back(i);
    rack.OpenDevices(sel, [](const std::string&) {});
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = g % 24 < 4;
    map.Fill();
    if (babble) {
      sim::SimMeter& m = bridge.meter(kBabbler);
      m.plan.push_back({m.exchanges() + 1, sim::FaultKind::Babble});
    }
    // Warm-up: the babbling starts and the meter is found failing.
    const uint64_t until = clock().monotonicMillis() + 3000;
    while (clock().monotonicMillis() < until) acq.AcquireOnce();
    acq.sampleCount = 0;
  }
  ~Rack16() {
    rack.CloseAll();
    setBridge(nullptr);
  }
  SimBridge bridge;
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
};

void run(benchmark::State& state, bool babble, int lockedLatencyMs = 0) {
  Rack16 r(babble, lockedLatencyMs);
  int64_t cycles = 0;
  for (auto _ : state) {
    r.acq.AcquireOnce();
    ++cycles;
    if (r.acq.sampleCount >= 30000) r.acq.sampleCount = 0;
  }
  state.counters["cycles/s"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  int replaced = 0;
  for (int d = 0; d < kMeters; ++d)
    if (d != kBabbler) replaced += r.acq.health.state(d).replacedReadings;
  state.counters["others' replaced readings"] = replaced;
}

void BM_Rack16Healthy(benchmark::State& state) { run(state, false); }
void BM_Rack16OneBabbling(benchmark::State& state) { run(state, true); }
// The same healthy rack on bridges whose latency timer stays at its default of 16 ms: what the
// README says the timer costs a cycle.
void BM_Rack16Latency16(benchmark::State& state) { run(state, false, 16); }
BENCHMARK(BM_Rack16Healthy)->Unit(benchmark::kMillisecond)->MinTime(20)->UseRealTime();
BENCHMARK(BM_Rack16OneBabbling)->Unit(benchmark::kMillisecond)->MinTime(20)->UseRealTime();
BENCHMARK(BM_Rack16Latency16)->Unit(benchmark::kMillisecond)->MinTime(10)->UseRealTime();

}  // namespace
}  // namespace zerin
