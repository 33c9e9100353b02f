// Meter settings and temperature.
#include <gtest/gtest.h>

#include <cmath>

#include "opm_fixture.h"

namespace zerin {
namespace {

using testing::Bytes;
using testing::OpmTest;

TEST_F(OpmTest, ChannelPropertyAddressesTheMeter) {
  TUSBOPM& opm = attach();
  meter().clearLog();
  opm.setChannel(17);
  EXPECT_EQ(opm.channel(), 17);
  EXPECT_EQ(opm.activeChannel, 17);
  EXPECT_EQ(meter().activeChannel(), 17);
  EXPECT_EQ(sent(), (Bytes{0x20, 17}));
}

TEST_F(OpmTest, GainIsNotRepeatedUntilAutoRangeIsSwitchedOn) {
  TUSBOPM& opm = attach();
  opm.setChannel(3);
  meter().clearLog();
  EXPECT_EQ(opm.SetGain(3), 1);
  EXPECT_EQ(opm.SetGain(3), 0);
  EXPECT_EQ(sent(), (Bytes{0x0A, 3}));
  EXPECT_FALSE(meter().autoRange());
  EXPECT_EQ(meter().gain(3), 3);

  meter().clearLog();
  EXPECT_EQ(opm.SetAutoRange(99), 1);
  EXPECT_EQ(opm.autoRangeState, 1);
  EXPECT_EQ(opm.chBuffer[3].setGain, kNoGainSent);
  EXPECT_TRUE(meter().autoRange());
  EXPECT_EQ(opm.SetGain(3), 1);
  EXPECT_EQ(sent(), (Bytes{0x0C, 0x01, 0x0A, 3}));

  // Auto-ranging off fixes the range at the gain of the channel's last reading, unless that is
  // the gain last sent.
  opm.chBuffer[3].gain = 5;
  meter().clearLog();
  EXPECT_EQ(opm.SetAutoRange(0), 1);
  EXPECT_EQ(opm.autoRangeState, 0);
  EXPECT_EQ(opm.SetAutoRange(0), 1);
  EXPECT_EQ(sent(), (Bytes{0x0A, 5}));
}

TEST_F(OpmTest, GainThresholdsGoHighByteFirst) {
  TUSBOPM& opm = attach();
  meter().clearLog();
  opm.SetGainThreshold(300, 5000);
  EXPECT_EQ(sent(), (Bytes{0x14, 0x01, 0x2C, 0x13, 0x88}));
  opm.demoMode = true;
  meter().clearLog();
  opm.SetGainThreshold(300, 5000);
  EXPECT_TRUE(sent().empty());
}

struct WavelengthCase {
  uint16_t numCalPoints;
  int wavelength;
  int index;  // -1 = nothing selected
};

TEST_F(OpmTest, WavelengthWithinFiveNanometresOfACalibratedEntry) {
  // Wave table 850, 980, 1300, 1310, 1480, 1550, 1625, 0.
  const WavelengthCase cases[] = {
      {5, 1552, 5},  {5, 1545, 5}, {5, 1556, -1},
      {4, 1552, -1}, {5, 1305, 2},  // 1300 and 1310 both fit: the first wins
      {7, 1625, 6},  {7, 3, 7},     // the empty entry 7 holds 0
      {0, 852, 0},   {0, 980, -1},
  };
  for (const WavelengthCase& wc : cases) {
    SCOPED_TRACE(std::to_string(wc.wavelength) + " nm with " + std::to_string(wc.numCalPoints));
    sim::MeterConfig config;
    config.numCalPoints = wc.numCalPoints;
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(config);
    opm.setChannel(2);
    opm.chBuffer[2].waveIndex = 1;
    meter(index).clearLog();
    EXPECT_EQ(opm.SetWavelength(wc.wavelength), 1);
    if (wc.index < 0) {
      EXPECT_TRUE(sent(index).empty());
      EXPECT_EQ(opm.chBuffer[2].waveIndex, 1);
    } else {
      EXPECT_EQ(sent(index), (Bytes{0x21, static_cast<uint8_t>(wc.index)}));
      EXPECT_EQ(opm.chBuffer[2].waveIndex, wc.index);
      EXPECT_EQ(meter(index).waveIndex(2), wc.index);
      EXPECT_EQ(opm.GetWaveLength(), opm.waveTable[wc.index]);
    }
  }
}

TEST_F(OpmTest, NextWavelengthCyclesThroughAllEightEntries) {
  TUSBOPM& opm = attach();
  opm.setChannel(0);
  opm.chBuffer[0].waveIndex = 6;
  int wl = -1;
  EXPECT_EQ(opm.NextWavelength(wl), 1);
  EXPECT_EQ(wl, 0);  // entry 7 is empty
  EXPECT_EQ(opm.chBuffer[0].waveIndex, 7);
  meter().clearLog();
  EXPECT_EQ(opm.NextWavelength(wl), 1);
  EXPECT_EQ(wl, 850);
  EXPECT_EQ(opm.chBuffer[0].waveIndex, 0);
  EXPECT_EQ(sent(), (Bytes{0x21, 0x00}));
}

TEST_F(OpmTest, DisplayTestAndTemperatureModes) {
  TUSBOPM& opm = attach();
  opm.setRelMode(true);
  EXPECT_TRUE(opm.relMode());
  EXPECT_EQ(meter().displayMode(), 1);
  opm.SetWattMode(true);
  EXPECT_EQ(meter().displayMode(), 2);
  EXPECT_TRUE(opm.relMode());
  opm.SetWattMode(false);
  EXPECT_EQ(meter().displayMode(), 0);
  opm.setRelMode(false);
  EXPECT_FALSE(opm.relMode());

  opm.SetTestMode(5);
  EXPECT_EQ(meter().testMode(), 5);
  EXPECT_EQ(opm.SetTempMode(3), 1);
  EXPECT_EQ(meter().tempMode(), 3);

  meter().clearLog();
  EXPECT_EQ(opm.SetTempCal(-2), 2);
  EXPECT_EQ(sent(), (Bytes{0x19, 0xFE, 0xFF}));
  EXPECT_EQ(meter().tempCal(), -2);

  EXPECT_EQ(opm.LoadSourceTable(), 1);
  EXPECT_EQ(opm.SourceAB(1), 1);
  EXPECT_EQ(opm.SourceON(1, 1), 1);
  opm.SetSourcePower(1, 7);
  EXPECT_EQ(sent().size(), 3u);
}

// A meter whose channel 0 has no offsets or corrections and its calibration point (5000 on
// gain 2) at every wave index, so that a level maps onto an exact ADC value.
sim::MeterConfig plainChannelZero() {
  sim::MeterConfig config;
  config.parameters.resize(1);
  config.calPoints.resize(8);
  for (auto& row : config.calPoints)
    for (auto& point : row) point = {5000, 2};
  return config;
}

// The level that reads as `adc` on gain 7.
double levelFor(int adc) { return 10 * std::log10(adc / 5000.0) + 10 * (2 - 7) - 10; }

struct ZeroCase {
  int adc;
  int fixedGain;  // -1 = auto-ranging
  int result;
};

TEST_F(OpmTest, ZeroOnlyWithADarkDetectorOnGainSeven) {
  const ZeroCase cases[] = {{2999, -1, 1}, {3000, -1, -1}, {2999, 6, -1}, {12, -1, 1}};
  for (const ZeroCase& zc : cases) {
    SCOPED_TRACE(std::to_string(zc.adc) + " on gain " + std::to_string(zc.fixedGain));
    sim::MeterConfig config = plainChannelZero();
    config.channelSignals[0].levelDbm = levelFor(zc.adc);
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(config);
    opm.setChannel(0);
    if (zc.fixedGain >= 0) opm.SetGain(static_cast<uint8_t>(zc.fixedGain));
    EXPECT_EQ(opm.Zero(), zc.result);
    EXPECT_EQ(meter(index).zeroCount(), zc.result == 1 ? 1 : 0);
  }
}

TEST_F(OpmTest, TemperatureInitialisesTheMeterFirst) {
  sim::MeterConfig config;
  config.temperatureRaw = 2197;
  addMeter(config);
  TUSBOPM opm;
  opm.USBHandle = openDevice(0);
  int raw = -1;
  EXPECT_EQ(opm.ReadTemperature(raw), 1);
  EXPECT_EQ(raw, 2197);
  EXPECT_TRUE(opm.initDone);
  const Bytes bytes = sent();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.front(), 0x82);
  EXPECT_EQ(bytes.back(), 0x07);
  EXPECT_NEAR(opm.ConvertToCelcius(raw), 582.0 * 704 / 4095, 1e-12);

  meter().faults.noReply = true;
  EXPECT_EQ(opm.ReadTemperature(raw), -1);
  EXPECT_EQ(raw, 0);

  // Without a free bridge device the on-demand initialisation fails and nothing is read. The
  // meter counts as initialised after that attempt, so the next call does not try again.
  TUSBOPM lone;
  EXPECT_EQ(lone.ReadTemperature(raw), -5);
  EXPECT_TRUE(lone.initDone);
  EXPECT_EQ(lone.ReadTemperature(raw), -1);
  int wl = 0;
  TUSBOPM stepper;
  EXPECT_EQ(stepper.NextWavelength(wl), -5);
  TUSBOPM zeroer;
  EXPECT_EQ(zeroer.Zero(), -5);
}

TEST(MeterTemperature, Conversions) {
  TUSBOPM opm;
  EXPECT_EQ(opm.ConvertToCelcius(1615), 0.0);
  EXPECT_EQ(opm.ConvertToFarenheit(1615), 32.0);
  EXPECT_NEAR(opm.ConvertToCelcius(2197), 100.06, 0.005);
  EXPECT_NEAR(opm.ConvertToCelcius(1000), -615.0 * 704 / 4095, 1e-12);
}

}  // namespace
}  // namespace zerin
