// The simulated meter's readings.
//
// Readings: each channel's signal gives a power P at the time of the reading, turned into an
// ADC value and gain through the meter's current tables so that the host's conversion gives P
// back within the ADC resolution:
// - products 420 and 445 with option != 23 (logarithmic path): the host computes
//   P = 10 log10((adc - offset[g]) / refAdc) + 10 (refGain - g) - 10 - gainAdj[g], with refAdc,
//   refGain the calibration point at the channel's wave index (8000 at gain 2 above index 7);
//   the meter inverts that;
// - every other product (linear path): P = ((adc x offset[0]) / (100 x gainAdj[0]) - calAdc[w])
//   / 100; the meter inverts that. Default parameters for these products are offset 100 and
//   gainAdj 2.00, so adc = 2 (100 P + calAdc): P from about -60 to +100 fits 0..32000.
// Autorange picks the most sensitive gain (highest number) whose ADC value stays <= 32000;
// a fixed gain clamps the ADC value to 0..32000. Dark: a few counts on gain 7 (or the fixed
// gain); Absent: ADC 0 on gain 0. Gain, autorange and wave index commands apply to every
// channel. Noise comes from a std::mt19937 started from config.noiseKey.
//
//
// Temperature (0x07) answers config.temperatureRaw.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "simulator/sim_meter.h"
#include "simulator/sim_parts.h"

namespace zerin::sim {

namespace {

bool logarithmicProduct(uint16_t product, uint16_t option) {
  return (product == 420 || product == 445) && option != 23;
}

}  // namespace

uint16_t SimMeter::productId() const {
  return static_cast<uint16_t>(eeprom_[10] | eeprom_[11] << 8);
}

bool SimMeter::linearPath() const {
  const uint16_t option = static_cast<uint16_t>(eeprom_[12] | eeprom_[13] << 8);
  return !logarithmicProduct(productId(), option);
}

double SimMeter::powerAt(int channel, uint64_t at) {
  const Signal& s = config_.channelSignals[channel];
  const double t = at > createdAt_ ? static_cast<double>(at - createdAt_) / 1e6 : 0.0;
  double p = s.levelDbm;
  switch (s.kind) {
    case SignalKind::Constant:
      break;
    case SignalKind::Drift:
      p += s.driftDbPerSecond * t;
      break;
    case SignalKind::Sine:
      if (s.periodSeconds > 0)
        p += s.amplitudeDb * std::sin(2 * std::numbers::pi * t / s.periodSeconds);
      break;
    case SignalKind::Square: {
      const double phase =
          s.periodSeconds > 0 ? std::fmod(t, s.periodSeconds) / s.periodSeconds : 0;
      p = phase < s.dutyCycle ? s.highDbm : s.lowDbm;
      break;
    }
    case SignalKind::Dark:
    case SignalKind::Absent:
      return -std::numeric_limits<double>::infinity();
  }
  p += config_.sourceDriftDbPerSecond * t;
  for (const Drop& d : s.drops)
    if (t >= d.atSeconds && t < d.atSeconds + d.lengthSeconds) p += d.depthDb;
  if (s.noiseDb > 0) p += s.noiseDb * (2.0 * (random_() / 4294967296.0) - 1.0);
  return p;
}

long SimMeter::adcFor(int channel, double power, int gain) const {
  const ChannelParameters& par = config_.parameters[channel];
  const int w = lightWave_[channel];  // the light's wavelength, not the one the host selected
  if (linearPath()) {
    // Host: P = ((adc * offset[0]) / (100 * gainAdj[0]) - calAdc[w]) / 100.
    const double gainAdj0 = par.gainAdjCenti[0] * 10 / 1000.0;
    const int offset0 = par.offset[0];
    if (offset0 == 0 || gainAdj0 == 0) return 0;
    const double cal = w <= 7 ? config_.calPoints[w][channel].adcValue : 0.0;
    const double adc = (100.0 * power + cal) * 100.0 * gainAdj0 / offset0;
    return std::lround(std::clamp(adc, -1e6, 1e6));
  }
  // Host: P = 10 log10((adc - offset[g]) / refAdc) + 10 (refGain - g) - 10 - gainAdj[g].
  double refAdc = 8000;
  int refGain = 2;
  if (w <= 7) {
    refAdc = std::max<double>(1, config_.calPoints[w][channel].adcValue);
    refGain = config_.calPoints[w][channel].gain;
  }
  const double gainAdj = par.gainAdjCenti[gain] * 10 / 1000.0;
  const double value =
      refAdc * std::pow(10.0, (power + gainAdj + 10 - 10.0 * (refGain - gain)) / 10);
  return std::lround(std::min(value, 1e6)) + par.offset[gain];
}

void SimMeter::readingAt(int channel, uint64_t at, uint16_t& adc, uint8_t& gain) {
  adc = 0;
  gain = 0;
  if (channel < 0 || channel >= config_.channels) return;
  const Signal& s = config_.channelSignals[channel];
  if (s.kind == SignalKind::Absent) return;
  int g = autoRange_ ? 7 : gain_[channel];
  long a = 0;
  if (s.kind == SignalKind::Dark) {
    a = std::max<long>(0, config_.parameters[channel].offset[g]) + 8;
    if (s.noiseDb > 0) a += random_() % 8;
  } else {
    const double p = powerAt(channel, at);
    if (autoRange_) {
      g = 0;
      a = adcFor(channel, p, 0);
      for (int k = 7; k >= 0; --k) {
        const long v = adcFor(channel, p, k);
        if (v <= kAdcMax) {
          g = k;
          a = v;
          break;
        }
      }
    } else {
      a = adcFor(channel, p, g);
    }
  }
  if (autoRange_) gain_[channel] = g;
  adc = static_cast<uint16_t>(std::clamp<long>(a, 0, kAdcMax));
  gain = static_cast<uint8_t>(g);
}

double SimMeter::modelledPower(int channel) { return powerAt(channel, now()); }

void SimMeter::reading(int channel, uint16_t& adc, uint8_t& gain) {
  readingAt(channel, now(), adc, gain);
}

// 0x03: single reading of the active channel: 0x03, ADC word, gain, display mode.
void SimMeter::cmdSingleReading() {
  uint16_t adc = 0;
  uint8_t gain = 0;
  readingAt(activeChannel_, now(), adc, gain);
  std::vector<uint8_t> r{0x03};
  appendWord(r, adc);
  r.push_back(gain);
  r.push_back(static_cast<uint8_t>(displayMode_));
  reply(r);
}

// 0x07: temperature: 0x07, raw word.
void SimMeter::cmdTemperature() {
  std::vector<uint8_t> r{0x07};
  appendWord(r, config_.temperatureRaw);
  reply(r);
}

// 0x22: one record per channel: ADC word, gain, status (1 = a detector is fitted, 0 = the
// channel is absent).
void SimMeter::cmdChannelBuffer() {
  const uint64_t t = now();
  std::vector<uint8_t> r;
  for (int c = 0; c < config_.channels; ++c) {
    if (faults.outOfRangeChannels.count(c)) {  // 4 bytes, like every record
      appendWord(r, kAdcMax + 1);
      r.push_back(9);
      r.push_back(2);
      continue;
    }
    uint16_t adc = 0;
    uint8_t gain = 0;
    readingAt(c, t, adc, gain);
    appendWord(r, adc);
    r.push_back(gain);
    r.push_back(config_.channelSignals[c].kind == SignalKind::Absent ? 0 : 1);
  }
  reply(r);
}

}  // namespace zerin::sim
