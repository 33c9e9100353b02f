// What the host does with the simulated meter, written out independently of the meter: byte
// exchanges under a fake clock, and the host's decoding and power conversion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "seams/clock.h"
#include "simulator/sim_meter.h"

namespace zerin::sim::test {

using Bytes = std::vector<uint8_t>;

// A meter under a fake clock, with the host's ways of talking to it.
struct Bench {
  FakeClock clock;
  ScopedClock scoped{clock};
  SimMeter meter;

  // An ideal line unless `idealLine` is false: every reply byte is at the host at once.
  explicit Bench(MeterConfig config = {}, bool idealLine = true)
      : meter(idealLine ? ideal(std::move(config)) : std::move(config)) {
    meter.keepLog(1 << 20);
  }
  static MeterConfig ideal(MeterConfig c) {
    c.lineBaud = 0;
    c.latencyMs = 0;
    return c;
  }

  // Each byte as its own bridge write, as the driver sends commands.
  void send(const Bytes& bytes) {
    for (uint8_t b : bytes) meter.write(&b, 1);
  }
  // Everything readable now.
  Bytes take() {
    Bytes r(meter.available());
    r.resize(meter.read(r.data(), r.size()));
    return r;
  }
  // Purge, send, read what is there (ordinary replies are ready at once).
  Bytes ask(const Bytes& bytes) {
    meter.purgeReplies();
    send(bytes);
    return take();
  }
  uint16_t eepromWord(size_t at) {
    return uint16_t(meter.eeprom()[at] | meter.eeprom()[at + 1] << 8);
  }
};

// A channel's tables as the host loads them (0x26 calibration points, 0x28 parameters).
struct HostChannel {
  uint16_t calAdc[8];
  uint8_t calGain[8];
  int waveIndex = 0;
  int offset[8];
  double gainAdj[8];
};

inline HostChannel loadChannel(Bench& b, int channel) {
  HostChannel h{};
  const Bytes cal = b.ask({0x26, uint8_t(channel)});
  const Bytes par = b.ask({0x28, uint8_t(channel)});
  for (int i = 0; i < 8; ++i) {
    h.calAdc[i] = uint16_t(cal.at(3 * i) | cal.at(3 * i + 1) << 8);
    h.calGain[i] = cal.at(3 * i + 2);
  }
  h.waveIndex = par.at(0) & 7;
  for (int g = 0; g < 8; ++g) {
    h.offset[g] = int16_t(par.at(1 + 4 * g) | par.at(2 + 4 * g) << 8);
    h.gainAdj[g] = int16_t(par.at(3 + 4 * g) | par.at(4 + 4 * g) << 8) * 10 / 1000.0;
  }
  return h;
}

inline bool hostUsesLogPath(Bench& b) {
  const uint16_t product = b.eepromWord(10), option = b.eepromWord(12);
  return (product == 420 || product == 445) && option != 23;
}

// The host's conversion of one reading, and the step one ADC count makes there at this reading
// (half of it is the resolution of the round trip).
struct HostPower {
  double power;
  double step;
};

inline HostPower hostPower(bool logPath, const HostChannel& h, uint16_t adc, uint8_t gain) {
  const int w = h.waveIndex;
  if (logPath) {
    double value = double(adc) - h.offset[gain];
    if (value > 32767) value = 65535 - value;
    if (value < 1) value = 1;
    const double refAdc = w <= 7 ? std::max(1.0, double(h.calAdc[w])) : 8000.0;
    const int refGain = w <= 7 ? h.calGain[w] : 2;
    const double p = 10 * (std::log10(value) + 7 - gain) - 10 -
                     10 * (std::log10(refAdc) + 7 - refGain) - h.gainAdj[gain];
    return {p, 10 * std::log10(1 + 1 / value)};
  }
  const double scale = h.offset[0] / (100 * h.gainAdj[0]);
  return {((double(adc) * h.offset[0]) / (100 * h.gainAdj[0]) - h.calAdc[w]) / 100,
          std::abs(scale) / 100};
}

// One 4-byte channel record (0x22) or 3-byte bulk sample.
inline uint16_t adcAt(const Bytes& r, size_t at) { return uint16_t(r.at(at) | r.at(at + 1) << 8); }

}  // namespace zerin::sim::test
