// The simulated meter's readings: the host's conversion of what the meter reports gives back
// the modelled power within the ADC resolution, on both conversion paths.
#include <gtest/gtest.h>

#include <cmath>

#include "host_side.h"

namespace zerin::sim::test {
namespace {

// `waveIndex`: the light's wavelength as a wave index (-1 = the channel's own).
MeterConfig constantLevels(uint16_t product, uint16_t option, double level, int waveIndex = -1) {
  MeterConfig config;
  config.productId = product;
  config.productOption = option;
  for (Signal& s : config.channelSignals) {
    s.levelDbm = level;
    s.waveIndex = waveIndex;
  }
  return config;
}

// Reads the channel buffer and converts every record as the host does.
void expectRoundTrip(Bench& b, double level, const char* what) {
  SCOPED_TRACE(what);
  const bool logPath = hostUsesLogPath(b);
  const Bytes r = b.ask({0x22});
  ASSERT_EQ(r.size(), 4u * b.meter.config().channels);
  for (int c = 0; c < b.meter.config().channels; ++c) {
    const uint16_t adc = adcAt(r, 4 * c);
    const uint8_t gain = r[4 * c + 2];
    ASSERT_LE(adc, 32000) << c;
    ASSERT_LE(gain, 7) << c;
    EXPECT_EQ(r[4 * c + 3], 1) << c;  // a detector is fitted
    const HostPower p = hostPower(logPath, loadChannel(b, c), adc, gain);
    EXPECT_NEAR(p.power, level, p.step / 2 + 1e-9) << "channel " << c;
    // Autorange uses the most sensitive range that holds the value.
    if (logPath && gain < 7) {
      EXPECT_GE(adc, 3000) << c;
    }
  }
}

TEST(SimReadings, HostConversionGivesBackTheModelledPower) {
  struct Case {
    const char* name;
    uint16_t product;
    uint16_t option;
    int waveIndex;  // -1 = the meter's default
    double level;
  };
  const Case cases[] = {
      {"420 deep", 420, 0, -1, -60.0},
      {"420 low", 420, 0, -1, -35.2},
      {"420 mid", 420, 0, 2, -20.7},
      {"420 at the cal point", 420, 0, 0, -10.0},
      {"420 high", 420, 0, 7, 7.5},
      {"445", 445, 0, 3, -42.0},
      {"420 linear option", 420, 23, -1, -20.0},
      {"420 linear option high", 420, 23, 1, 42.3},
      {"1260 linear", 1260, 0, 0, -33.3},
      {"1260 linear", 1260, 0, 4, 12.0},
  };
  for (const Case& c : cases) {
    Bench b(constantLevels(c.product, c.option, c.level, c.waveIndex));
    // The light is at that wavelength, and the host selects it: once per channel without
    // selecting channels.
    if (c.waveIndex >= 0)
      for (int ch = 0; ch < 24; ++ch) b.send({0x21, uint8_t(c.waveIndex)});
    expectRoundTrip(b, c.level, c.name);
  }
}

// The light sets the ADC value and gain; selecting another wave index changes only the
// calibration the host applies (the step between the two calibration points), as on a real
// meter.
TEST(SimReadings, WaveIndexChangesOnlyTheCalibration) {
  for (uint16_t product : {420, 1260}) {
    SCOPED_TRACE(product);
    Bench b(constantLevels(product, 0, -20.0, 5));
    const Bytes before = b.ask({0x22});
    b.send({0x21, 2});
    const Bytes after = b.ask({0x22});
    EXPECT_EQ(before, after);
    const HostChannel h = loadChannel(b, 3);
    EXPECT_EQ(h.waveIndex, 2);
    const double p = hostPower(hostUsesLogPath(b), h, adcAt(after, 12), after[14]).power;
    EXPECT_GT(std::abs(p + 20.0), 0.05) << "converted with another calibration point";
  }
}

// Parameters the host writes back (0x27, 0x29) are the ones the meter converts with.
TEST(SimReadings, TablesWrittenByTheHostAreUsed) {
  Bench b(constantLevels(420, 0, -25.0));
  Bytes cal{0x27, 4};
  for (int w = 0; w < 8; ++w) cal.insert(cal.end(), {0x70, 0x17, 3});  // ADC 6000 at gain 3
  b.send(cal);
  Bytes par{0x29, 4, 6};
  for (int g = 0; g < 8; ++g) par.insert(par.end(), {0xFB, 0xFF, 0xF9, 0xFF});  // -5, -0.07 dB
  b.send(par);
  const HostChannel h = loadChannel(b, 4);
  EXPECT_EQ(h.waveIndex, 6);
  EXPECT_EQ(h.calAdc[6], 6000);
  EXPECT_EQ(h.offset[2], -5);
  EXPECT_DOUBLE_EQ(h.gainAdj[2], -0.07);
  expectRoundTrip(b, -25.0, "after the write-back");
}

TEST(SimReadings, FixedGainAndAutorange) {
  struct Case {
    const char* name;
    double level;
    int gain;
    bool clamped;
  };
  const Case cases[] = {
      {"fits the fixed range", -20.0, 3, false},
      {"too strong for the fixed range", 0.0, 3, true},
      {"strongest range", 5.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(constantLevels(420, 0, c.level));
    b.send({0x20, 9, 0x0A, uint8_t(c.gain)});
    EXPECT_FALSE(b.meter.autoRange());
    const Bytes r = b.ask({0x22});
    const HostChannel h = loadChannel(b, 9);
    for (int ch = 0; ch < 24; ++ch) EXPECT_EQ(r[4 * ch + 2], c.gain) << "gain applies to all";
    const uint16_t adc = adcAt(r, 4 * 9);
    if (c.clamped) {
      EXPECT_EQ(adc, 32000);
    } else {
      const HostPower p = hostPower(true, h, adc, uint8_t(c.gain));
      EXPECT_NEAR(p.power, c.level, p.step / 2 + 1e-9);
    }
    b.send({0x0C, 0x01});
    EXPECT_TRUE(b.meter.autoRange());
    expectRoundTrip(b, c.level, "autorange again");
  }
}

TEST(SimReadings, SingleReadingOfTheActiveChannel) {
  Bench b(constantLevels(420, 0, -31.0));
  b.send({0x20, 6, 0x01, 0x02});
  const Bytes r = b.ask({0x03});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], 0x03);
  EXPECT_EQ(r[4], 2);  // display mode
  const HostPower p = hostPower(true, loadChannel(b, 6), adcAt(r, 1), r[3]);
  EXPECT_NEAR(p.power, -31.0, p.step / 2 + 1e-9);
}

TEST(SimReadings, SignalShapes) {
  struct Case {
    const char* name;
    Signal signal;
    uint64_t atMs;
    double expected;  // NAN = dark
  };
  Signal drift{SignalKind::Drift, -40.0};
  drift.driftDbPerSecond = 1.5;
  Signal sine{SignalKind::Sine, -20.0};
  sine.amplitudeDb = 3.0;
  sine.periodSeconds = 2.0;
  Signal square{SignalKind::Square};
  square.periodSeconds = 0.1;
  square.dutyCycle = 0.3;
  const Case cases[] = {
      {"drift", drift, 2000, -37.0},
      {"sine crest", sine, 500, -17.0},
      {"sine trough", sine, 1500, -23.0},
      {"square high", square, 1020, -5.0},
      {"square low", square, 1050, -40.0},
      {"dark", {SignalKind::Dark}, 0, NAN},
      {"absent", {SignalKind::Absent}, 0, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeterConfig config;
    config.channelSignals[0] = c.signal;
    Bench b(config);
    b.clock.advanceMillis(c.atMs);
    const Bytes r = b.ask({0x22});
    const uint16_t adc = adcAt(r, 0);
    if (c.signal.kind == SignalKind::Dark) {
      EXPECT_EQ(r[2], 7);  // dark enough for zeroing: gain 7, ADC below 3000
      EXPECT_LT(adc, 3000);
    } else if (c.signal.kind == SignalKind::Absent) {
      EXPECT_EQ(adc, 0);
      EXPECT_EQ(r[2], 0);
      EXPECT_EQ(r[3], 0);  // status: no detector
    } else {
      const HostPower p = hostPower(true, loadChannel(b, 0), adc, r[2]);
      EXPECT_NEAR(p.power, c.expected, p.step / 2 + 1e-9);
    }
  }
}

// Noise stays within its bounds and repeats exactly for the same key.
TEST(SimReadings, NoiseRepeatsForTheSameKey) {
  auto noisy = [](uint32_t key) {
    MeterConfig config = constantLevels(420, 0, -15.0);
    for (Signal& s : config.channelSignals) s.noiseDb = 0.2;
    config.noiseKey = key;
    return config;
  };
  Bench one(noisy(7)), same(noisy(7)), other(noisy(8));
  for (int i = 0; i < 5; ++i) {
    const Bytes r = one.ask({0x22});
    EXPECT_EQ(r, same.ask({0x22}));
    EXPECT_NE(r, other.ask({0x22}));
    for (int c = 0; c < 24; c += 5) {
      const HostPower p = hostPower(true, loadChannel(one, c), adcAt(r, 4 * c), r[4 * c + 2]);
      EXPECT_NEAR(p.power, -15.0, 0.2 + p.step / 2);
    }
  }
}

}  // namespace
}  // namespace zerin::sim::test
