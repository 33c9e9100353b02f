// Channel readout and power conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "opm_fixture.h"

namespace zerin {
namespace {

using testing::Bytes;
using testing::OpmTest;

struct RecordCase {
  Bytes bytes;
  uint16_t adc;
  uint8_t gain;
  uint8_t stat;
  bool valid;
};

TEST(ChannelRecord, DecodesAndReplacesOutOfRangeValues) {
  const RecordCase cases[] = {
      {{0x10, 0x27, 0x03, 0x00}, 10000, 3, 0, true},
      {{0x00, 0x7D, 0x07, 0x01}, 32000, 7, 1, true},
      {{0x01, 0x7D, 0x03, 0x00}, 1, 3, 0, false},  // ADC 32001
      {{0x10, 0x27, 0x08, 0x00}, 10000, 1, 0, false},
      {{0x10, 0x27, 0x03, 0x02}, 10000, 3, 2, false},  // status kept as received
      {{0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, 255, false},
  };
  for (const RecordCase& c : cases) {
    TCHRecord rec;
    EXPECT_EQ(DecodeChannelRecord(c.bytes.data(), rec), c.valid);
    EXPECT_EQ(rec.adcValue, c.adc);
    EXPECT_EQ(rec.gain, c.gain);
    EXPECT_EQ(rec.chStat, c.stat);
  }
}

// A meter whose channel c sees a constant level of -52 + 2.3 c dBm (no noise).
sim::MeterConfig levelledMeter(uint16_t product = 420, int channels = 24) {
  sim::MeterConfig config;
  config.productId = product;
  config.channels = channels;
  for (int c = 0; c < 24; ++c) config.channelSignals[c].levelDbm = -52.0 + 2.3 * c;
  return config;
}

// The reading the meter gives now for every channel.
void expectMeterReadings(TUSBOPM& opm, sim::SimMeter& m, int channels) {
  for (int c = 0; c < channels; ++c) {
    uint16_t adc = 0;
    uint8_t gain = 0;
    m.reading(c, adc, gain);
    EXPECT_EQ(opm.chBuffer[c].adcValue, adc) << "channel " << c;
    EXPECT_EQ(opm.chBuffer[c].gain, gain) << "channel " << c;
    const bool fitted = m.config().channelSignals[c].kind != sim::SignalKind::Absent;
    EXPECT_EQ(opm.chBuffer[c].chStat, fitted ? 1 : 0) << "channel " << c;
  }
}

// Bytes nobody asked for mean the line is not in step: it is drained until quiet and proven by
// the echo handshake before the request goes out.
TEST_F(OpmTest, ChannelBufferBringsTheLineToAKnownStateFirst) {
  TUSBOPM& opm = attach(levelledMeter());
  opm.Select();
  Write_USB_Byte(0x07);  // a temperature reply nobody read
  clock.advanceMillis(5);
  meter().clearLog();
  EXPECT_EQ(opm.GetChannelBuffer(), 1);
  EXPECT_EQ(sent(), (Bytes{0x82, 0x22}));
  expectMeterReadings(opm, meter(), 24);
  meter().clearLog();
  EXPECT_EQ(opm.GetChannelBuffer(), 1);
  EXPECT_EQ(sent(), Bytes{0x22}) << "a line in step costs nothing";
}

// A reply left on another meter's line stays there; that meter's next exchange drains it.
TEST_F(OpmTest, AnotherMetersLeftoverStaysOnItsOwnLine) {
  TUSBOPM& a = attach(levelledMeter());
  TUSBOPM& b = attach(levelledMeter());
  b.Select();
  Write_USB_Byte(0x18);  // a reply queued at meter b
  EXPECT_EQ(a.GetChannelBuffer(), 1);
  EXPECT_EQ(b.GetChannelBuffer(), 1);
  expectMeterReadings(b, meter(1), 24);
}

TEST_F(OpmTest, OutOfRangeRecords) {
  TUSBOPM& opm = attach(levelledMeter());
  meter().faults.outOfRangeChannels = {4, 23};
  EXPECT_EQ(opm.GetChannelBuffer(), -1);
  for (int c : {4, 23}) {
    EXPECT_EQ(opm.chBuffer[c].adcValue, 1);
    EXPECT_EQ(opm.chBuffer[c].gain, 1);
    EXPECT_EQ(opm.chBuffer[c].chStat, 2);
  }
  EXPECT_GT(opm.chBuffer[5].adcValue, 1);
}

struct CopyCase {
  uint16_t product;
  int channels;
};

TEST_F(OpmTest, ChannelsBeyondTheMeterRepeatChannelZero) {
  for (const CopyCase& cc : {CopyCase{420, 4}, CopyCase{445, 3}, CopyCase{420, 24}}) {
    SCOPED_TRACE(std::to_string(cc.product) + " with " + std::to_string(cc.channels));
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(levelledMeter(cc.product, cc.channels));
    EXPECT_EQ(opm.GetChannelBuffer(), 1);
    expectMeterReadings(opm, meter(index), cc.channels);
    for (int c = cc.channels; c < 24; ++c) {
      EXPECT_EQ(opm.chBuffer[c].adcValue, opm.chBuffer[0].adcValue);
      EXPECT_EQ(opm.chBuffer[c].gain, opm.chBuffer[0].gain);
    }
    EXPECT_NE(opm.chBuffer[1].adcValue, opm.chBuffer[0].adcValue);
  }
}

// One request per readout; a reply not whole in time is not decoded at all, and the next
// readout takes the line back to a known state before asking again.
TEST_F(OpmTest, ShortMissingAndLateReplies) {
  TUSBOPM& opm = attach(levelledMeter());
  ASSERT_EQ(opm.GetChannelBuffer(), 1);
  const TCHBuffer before = opm.chBuffer;
  for (int c = 0; c < 24; ++c) meter().setSignal(c, {.levelDbm = -30.0});
  meter().faults.commands = {0x22};

  meter().faults.shortReplyBytes = 10;
  meter().clearLog();
  EXPECT_EQ(opm.GetChannelBuffer(), -1);
  EXPECT_EQ(sent(), Bytes{0x22});
  EXPECT_EQ(opm.readoutRecords, 0);
  for (int c = 0; c < 24; ++c) {
    EXPECT_FALSE(opm.recordValid[c]);
    EXPECT_EQ(opm.chBuffer[c].adcValue, before[c].adcValue) << "channel " << c;
  }

  // Nothing at all: one request, given up after the reply time-out. Before it the line of the
  // short reply is brought into step: drained until quiet, and its handshake's echo taken only
  // once a late echo would have come too.
  meter().faults.shortReplyBytes = -1;
  meter().faults.noReply = true;
  meter().clearLog();
  const uint64_t start = clock.monotonicMillis();
  EXPECT_EQ(opm.GetChannelBuffer(), -1);
  const uint64_t took = clock.monotonicMillis() - start;
  EXPECT_GE(took, uint64_t{TZYBASIC::kReplyTimeoutMs});
  EXPECT_LE(took, TZYBASIC::kQuietMs +
                      (TZYBASIC::kLateReplyTimeouts + 1) * uint64_t{TZYBASIC::kReplyTimeoutMs} + 5);
  EXPECT_EQ(sent(), (Bytes{0x82, 0x22})) << "the short reply's line was brought into step";
  EXPECT_EQ(opm.lastReply, TZYBASIC::Reply::Missing);

  // A reply 150 ms late is within the time-out.
  meter().faults.noReply = false;
  meter().faults.lateReplyMs = 150;
  EXPECT_EQ(opm.GetChannelBuffer(), 1);
  expectMeterReadings(opm, meter(), 24);
  // One 300 ms late is not; once the fault is gone the line comes back into step.
  meter().faults.lateReplyMs = 300;
  EXPECT_EQ(opm.GetChannelBuffer(), -1);
  meter().faults.lateReplyMs = 0;
  int tries = 1;
  while (opm.GetChannelBuffer() != 1 && tries < 5) ++tries;
  EXPECT_LT(tries, 5);
  expectMeterReadings(opm, meter(), 24);
}

// A calibrated channel without a bridge: conversions only.
TUSBOPM& calibrated(TUSBOPM& opm, int ch, uint8_t w, uint16_t refAdc, uint8_t refGain) {
  opm.mfgProductID = 420;
  opm.activeChannel = ch;
  opm.chBuffer[ch].waveIndex = w;
  if (w < 8) opm.calTable[w][ch] = {w, refAdc, refGain, 0.0};
  return opm;
}

TEST_F(OpmTest, ConversionIdentities) {
  TUSBOPM opm;
  calibrated(opm, 3, 4, 3000, 2);
  EXPECT_DOUBLE_EQ(opm.ConvertPower(3000, 2), -10.0);
  EXPECT_NEAR(opm.ConvertPower(30000, 2), 0.0, 1e-12);
  EXPECT_NEAR(opm.ConvertPower(3000, 3), -20.0, 1e-12);
  EXPECT_NEAR(opm.ConvertPower(3000, 0), 10.0, 1e-12);
  // 65535 folds to 0 and a negative value becomes 1.
  EXPECT_EQ(opm.ConvertPower(65535, 5), opm.ConvertPower(1, 5));
  EXPECT_EQ(opm.ConvertPower(-40, 5), opm.ConvertPower(1, 5));
  EXPECT_EQ(opm.ConvertPower(65535 - 1234, 5), opm.ConvertPower(1234, 5));

  // Above wave index 7 the point is ADC 8000 on gain 2.
  calibrated(opm, 3, 9, 0, 0);
  EXPECT_DOUBLE_EQ(opm.ConvertPower(8000, 2), -10.0);

  // The stored reading with its offset and correction: 0.5 dB of correction is 0.5 dB less.
  calibrated(opm, 3, 4, 3000, 2);
  opm.chBuffer[3].adcValue = 3020;
  opm.chBuffer[3].gain = 2;
  opm.chBuffer[3].offset[2] = 20;
  opm.chBuffer[3].gainAdj[2] = 0.5;
  opm.activeChannel = 7;
  double p = 0;
  opm.ReadPowerChannel(3, p);
  EXPECT_DOUBLE_EQ(p, -10.5);
  EXPECT_EQ(opm.activeChannel, 7);
  EXPECT_EQ(opm.opGain, 2);

  // An ADC value below the offset converts as 1.
  opm.chBuffer[3].adcValue = 5;
  opm.ReadPowerChannel(3, p);
  opm.activeChannel = 3;
  EXPECT_DOUBLE_EQ(p, opm.ConvertPower(1, 2) - 0.5);

  EXPECT_EQ(opm.ConvertToMilliWatt(0), 1.0);
  EXPECT_DOUBLE_EQ(opm.ConvertToMilliWatt(-10), 0.1);
  EXPECT_DOUBLE_EQ(opm.ConvertToMilliWatt(10), 10.0);
}

TEST_F(OpmTest, ReadingsThatCannotBeConvertedAreNotANumber) {
  TUSBOPM opm;
  calibrated(opm, 0, 1, 5000, 2);
  double p = 0;
  for (uint8_t gain : {8, 9, 99, 255}) {
    opm.chBuffer[0].gain = gain;  // a raw bulk sample
    opm.ReadPowerChannel(0, p);
    EXPECT_TRUE(std::isnan(p)) << int{gain};
  }
  opm.ReadPowerChannel(24, p);
  EXPECT_TRUE(std::isnan(p));
  opm.ReadPowerChannel(-1, p);
  EXPECT_TRUE(std::isnan(p));

  // Linear path: gainAdj[0] is a divisor, the wave index selects the calibration record.
  opm.mfgProductID = 1260;
  opm.chBuffer[0] = {.adcValue = 2000, .gain = 0, .waveIndex = 1};
  opm.chBuffer[0].offset[0] = 100;
  opm.chBuffer[0].gainAdj[0] = 2.0;
  opm.ReadPowerChannel(0, p);
  EXPECT_DOUBLE_EQ(p, (2000.0 * 100 / 200 - 5000) / 100);
  opm.chBuffer[0].gainAdj[0] = 0.0;
  opm.ReadPowerChannel(0, p);
  EXPECT_TRUE(std::isnan(p));
  opm.chBuffer[0].gainAdj[0] = 2.0;
  opm.chBuffer[0].waveIndex = 8;
  opm.ReadPowerChannel(0, p);
  EXPECT_TRUE(std::isnan(p));
}

TEST_F(OpmTest, MissingCalibrationPointIsReportedOncePerChannelAndWaveIndex) {
  TUSBOPM opm;
  calibrated(opm, 2, 1, 0, 2);
  const double p = opm.ConvertPower(100, 2);
  EXPECT_DOUBLE_EQ(p, 10 * std::log10(100.0) - 10);  // converted with 1
  opm.ConvertPower(200, 3);
  double q = 0;
  opm.ReadPowerChannel(2, q);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, MsgKind::Error);
  EXPECT_EQ(prompts.asked[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(prompts.asked[0].text, "ConvertPower: Error refPower:0 is <=1 [ch:2]");

  calibrated(opm, 2, 6, 0, 2);
  opm.ConvertPower(100, 2);
  calibrated(opm, 5, 1, 0, 2);
  opm.ConvertPower(100, 2);
  opm.ConvertPower(100, 2);
  ASSERT_EQ(prompts.asked.size(), 3u);
  EXPECT_EQ(prompts.asked[2].text, "ConvertPower: Error refPower:0 is <=1 [ch:5]");
}

// The formula as written, evaluated with std::log10 on every call.
double plainPower(const TUSBOPM& opm, int ch, int v, int g) {
  int value = v - opm.chBuffer[ch].offset[g];
  if (value > 32767) value = 65535 - value;
  if (value < 1) value = 1;
  const int w = opm.chBuffer[ch].waveIndex;
  double refAdc = 8000;
  int refGain = 2;
  if (w <= 7) {
    refAdc = std::max<int>(1, opm.calTable[w][ch].adcValue);
    refGain = opm.calTable[w][ch].gain;
  }
  return 10 * (std::log10(value) + 7 - g) - 10 - 10 * (std::log10(refAdc) + 7 - refGain) -
         opm.chBuffer[ch].gainAdj[g];
}

TEST_F(OpmTest, FastConversionEqualsTheFormulaForEveryReading) {
  struct Setup {
    uint8_t waveIndex;
    uint16_t refAdc;
    uint8_t refGain;
  };
  for (const Setup& s : {Setup{3, 5123, 3}, Setup{0, 1, 0}, Setup{7, 40000, 7}, Setup{12, 0, 0}}) {
    TUSBOPM opm;
    calibrated(opm, 6, s.waveIndex, s.refAdc, s.refGain);
    opm.chBuffer[6].offset = {-7, 0, 3, 12, -20, 5, 32767, -32768};
    opm.chBuffer[6].gainAdj = {0.07, -0.13, 0.0, 1.5, -2.25, 0.01, -0.5, 3.0};
    double worst = 0;
    for (int g = 0; g < 8; ++g) {
      opm.chBuffer[6].gain = static_cast<uint8_t>(g);
      for (int v = 0; v <= 65535; ++v) {
        opm.chBuffer[6].adcValue = static_cast<uint16_t>(v);
        double p = 0;
        opm.ReadPowerChannel(6, p);
        worst = std::max(worst, std::fabs(p - plainPower(opm, 6, v, g)));
      }
    }
    EXPECT_LE(worst, 1e-12) << "wave index " << int{s.waveIndex};
  }
}

TEST_F(OpmTest, SingleReadingReferenceAndLinearMeters) {
  sim::MeterConfig config = levelledMeter();
  TUSBOPM& opm = attach(config);
  opm.setChannel(4);
  double p = 0;
  EXPECT_EQ(opm.ReadPower(p), 1);
  const double model = meter().modelledPower(4);
  EXPECT_NEAR(p, model, 0.01);
  EXPECT_EQ(opm.opmMode, 0);

  EXPECT_EQ(opm.SetReference(), 1);
  const int w = opm.chBuffer[4].waveIndex;
  EXPECT_NEAR(opm.calTable[w][4].refPower, model, 0.01);
  EXPECT_EQ(opm.refPower(), opm.calTable[w][4].refPower);

  // A reading that does not come stores nothing.
  meter().faults.noReply = true;
  opm.calTable[w][4].refPower = 1.25;
  EXPECT_EQ(opm.SetReference(), -1);
  EXPECT_EQ(opm.calTable[w][4].refPower, 1.25);
  EXPECT_EQ(opm.refPower(), 1.25);
  int adc = 9, gain = 0, mode = 0;
  EXPECT_EQ(opm.ReadAnalog(0, adc, gain, mode), -1);
  EXPECT_EQ(adc, 0);
  EXPECT_EQ(opm.cmdCode, 0);
  // Four of the five bytes are no reading either.
  meter().faults.noReply = false;
  meter().faults.shortReplyBytes = 4;
  EXPECT_EQ(opm.ReadPower(p), -1);

  // A linear meter converts through its scale factors.
  TUSBOPM& linear = attach(levelledMeter(1260));
  linear.setChannel(9);
  EXPECT_EQ(linear.ReadPower(p), 1);
  EXPECT_NEAR(p, meter(1).modelledPower(9), 0.006);
}

TEST_F(OpmTest, CalibrateBringsTheReadingBackToItsLinearEquivalent) {
  sim::MeterConfig config = levelledMeter();
  TUSBOPM& opm = attach(config);
  opm.setChannel(2);
  int raw = 0, gain = 0, mode = 0;
  ASSERT_EQ(opm.ReadAnalog(0, raw, gain, mode), 0);
  int cal = 0, calGain = 0;
  EXPECT_EQ(opm.Calibrate(cal, calGain), 0);
  EXPECT_EQ(calGain, gain);
  const TCHRecord& rec = opm.chBuffer[2];
  EXPECT_EQ(cal,
            static_cast<int>((raw - rec.offset[gain]) / std::pow(10.0, rec.gainAdj[gain] / 10.0)));
}

TEST_F(OpmTest, DemoReadingsSendNothing) {
  TUSBOPM& opm = attach();
  opm.demoMode = true;
  opm.activeChannel = 1;
  opm.chBuffer[1].waveIndex = 2;
  meter().clearLog();
  std::set<int> seen;
  for (int i = 0; i < 100; ++i) {
    int adc = 0, gain = 0, mode = 9;
    EXPECT_EQ(opm.ReadAnalog(0, adc, gain, mode), 0);
    EXPECT_GE(adc, 2600);
    EXPECT_LE(adc, 2604);
    EXPECT_EQ(gain, 3);
    EXPECT_EQ(mode, 0);
    seen.insert(adc);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(opm.GetNumChannels(), 23);
  int c = 0, g = 0;
  EXPECT_EQ(opm.Calibrate(c, g), 0);
  EXPECT_TRUE(sent().empty());
}

// Known signal levels through the meter's ADC and back through the driver.
TEST_F(OpmTest, RoundTripGivesBackTheModelledPower) {
  for (uint16_t product : {420, 445, 1260}) {
    SCOPED_TRACE(product);
    sim::MeterConfig config = levelledMeter(product);
    config.channelSignals[20] = {.levelDbm = 2.0};
    config.channelSignals[21] = {.levelDbm = -58.0};
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(config);
    ASSERT_EQ(opm.GetChannelBuffer(), 1);
    for (int c = 0; c < opm.presentChannels(); ++c) {
      double p = 0;
      opm.ReadPowerChannel(c, p);
      const TCHRecord& rec = opm.chBuffer[c];
      // One ADC count: 10 log10(1 + 1/n) dB on the logarithmic path, 0.005 on the linear one.
      const double count = opm.calibratedConversion()
                               ? 10 * std::log10(1.0 + 1.0 / (rec.adcValue - rec.offset[rec.gain]))
                               : 0.005;
      EXPECT_NEAR(p, meter(index).modelledPower(c), count) << "channel " << c;
    }
  }
}

}  // namespace
}  // namespace zerin
