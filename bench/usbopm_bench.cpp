// Power meter driver: conversions per second of a 24-channel meter (the inner loop of the bulk
// view and export) and the channel readout round trip over the simulated backend.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "instruments/usbopm.h"
#include "usb/link.h"
#include "simulator/sim_bridge.h"

namespace zerin {
namespace {

// A loaded 24-channel meter behind the simulated backend (no reply latency).
struct LoadedMeter {
  SimBridge bridge;
  std::unique_ptr<TUSBOPM> meter = std::make_unique<TUSBOPM>();
  TUSBOPM& opm = *meter;
  explicit LoadedMeter(uint16_t product = 420) {
    ResetUSBLink();
    sim::MeterConfig config;
    config.productId = product;
    for (int c = 0; c < 24; ++c) config.channelSignals[c].levelDbm = -50.0 + 2.0 * c;
    bridge.add(config);
    setBridge(&bridge);
    usbCurrentDevice = 0;
    Open_USB_Device();
    opm.USBHandle = usbCurrentHandle;
    opm.Init();
    opm.LoadModuleParameters();
  }
  ~LoadedMeter() {
    meter.reset();  // closes the handle while the backend is still installed
    setBridge(nullptr);
  }
};

// One bulk block of raw samples: 50 scans x 24 channels of (ADC value, gain).
struct Sample {
  uint16_t adc;
  uint8_t gain;
};
std::vector<Sample> bulkLikeSamples(size_t scans) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> adc(2000, 32000), gain(0, 7);
  std::vector<Sample> s(scans * 24);
  for (Sample& x : s) x = {static_cast<uint16_t>(adc(random)), static_cast<uint8_t>(gain(random))};
  return s;
}

// What the bulk view does per sample: place it into the channel record and convert it.
void BM_ReadPowerChannel(benchmark::State& state) {
  LoadedMeter m(static_cast<uint16_t>(state.range(0)));
  const std::vector<Sample> samples = bulkLikeSamples(50);
  double sum = 0;
  for (auto _ : state) {
    for (size_t scan = 0; scan < samples.size(); scan += 24) {
      for (int c = 0; c < 24; ++c) {
        m.opm.chBuffer[c].adcValue = samples[scan + c].adc;
        m.opm.chBuffer[c].gain = samples[scan + c].gain;
        double p = 0;
        m.opm.ReadPowerChannel(c, p);
        sum += p;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_ReadPowerChannel)->Arg(420)->Arg(1260)->ArgName("product");

// The same conversions through the formula with std::log10 on every call, for comparison.
void BM_PlainFormula(benchmark::State& state) {
  LoadedMeter m;
  const std::vector<Sample> samples = bulkLikeSamples(50);
  double sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < samples.size(); ++i) {
      const int c = static_cast<int>(i % 24);
      const TCHRecord& rec = m.opm.chBuffer[c];
      const int g = samples[i].gain;
      int value = samples[i].adc - rec.offset[g];
      if (value > 32767) value = 65535 - value;
      if (value < 1) value = 1;
      const TCalRecord& cal = m.opm.calTable[rec.waveIndex][c];
      sum += 10 * (std::log10(value) + 7 - g) - 10 -
             10 * (std::log10(cal.adcValue) + 7 - cal.gain) - rec.gainAdj[g];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_PlainFormula);

// One request, the 96-byte reply, 24 records decoded.
void BM_GetChannelBuffer(benchmark::State& state) {
  LoadedMeter m;
  for (auto _ : state) benchmark::DoNotOptimize(m.opm.GetChannelBuffer());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetChannelBuffer);

}  // namespace
}  // namespace zerin
