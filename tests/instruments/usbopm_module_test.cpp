// The power meter module: creation, load rules per product and firmware, default tables,
// write-backs, information lines and the EEPROM store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "opm_fixture.h"

namespace zerin {
namespace {

using testing::Bytes;
using testing::OpmTest;

constexpr TWaveTable kDefaultWaves{850, 980, 1300, 1310, 1480, 1550, 1625, 1700};

TEST_F(OpmTest, NewObjectAndInit) {
  addMeter();
  TUSBOPM opm;
  EXPECT_EQ(opm.numChannels, 23);
  EXPECT_EQ(opm.autoRangeState, 1);
  EXPECT_FALSE(opm.allowRemote);
  EXPECT_FALSE(opm.initDone);

  opm.USBHandle = openDevice(0);
  EXPECT_EQ(opm.Init(), 0);
  EXPECT_TRUE(opm.initDone);
  EXPECT_EQ(opm.waveTable, kDefaultWaves);

  // No calibration points are known yet: asking for their number loads the table.
  meter().clearLog();
  EXPECT_EQ(opm.numCalPoints(), 0);
  EXPECT_EQ(occurrences(sent(), {0x26, 0x00}), 1);
  EXPECT_EQ(occurrences(sent(), {0x26, 0x17}), 1);
  EXPECT_EQ(opm.calTable[3][17].adcValue, meter().config().calPoints[3][17].adcValue);
}

TEST_F(OpmTest, InitWithoutAHandshakeStillMarksTheMeterInitialised) {
  addMeter();
  meter().faults.wrongHandshake = true;
  TUSBOPM opm;
  opm.USBHandle = openDevice(0);
  EXPECT_EQ(opm.Init(), -4);
  EXPECT_TRUE(opm.initDone);
  EXPECT_EQ(opm.waveTable, kDefaultWaves);
}

struct ProductCase {
  const char* name;
  uint16_t product;
  uint16_t firmware;
  int channels;
  int reported;  // -1 = the meter's own rule
  uint16_t option;
  int numChannels;
  int byteCount;
  bool allowRemote;
  bool remoteSent;
  bool countAsked;
  bool channel0Sent;
  bool calibrated;
};

// clang-format off
const ProductCase kProducts[] = {
  // name                          prod  fw   ch  rep opt nCh bytes allow sent  asked ch0    cal
  {"420 reports its last index",   420,  110,  8, -1, 0,   7,  32, true,  true,  true,  false, true},
  {"420 before firmware 108",      420,  107, 24, -1, 0,  23,  96, false, false, true,  false, true},
  {"445 at firmware 104",          445,  104, 24, -1, 0,  23,  92, true,  false, false, true,  true},
  {"445 at firmware 105, 3 ch",    445,  105,  3, -1, 0,   3,  12, true,  false, true,  true,  true},
  {"445 with 24 channels",         445,  110, 24, -1, 0,  23,  96, true,  true,  true,  true,  true},
  {"445 answering 0",              445,  110,  3,  0, 0,   0,   4, true,  true,  true,  true,  true},
  {"1260 asks, converts linearly", 1260, 110, 24, -1, 0,  23,  96, true,  true,  true,  false, false},
  {"other product",                500,  110, 24, -1, 0,  23,  96, true,  true,  false, false, false},
  {"420 with option 23",           420,  110, 24, -1, 23, 23,  96, true,  true,  true,  false, false},
  {"420 reporting 30 channels",    420,  110, 24, 30, 0,  23,  96, true,  true,  true,  false, true},
  {"1260 reporting 24",            1260, 110, 24, 24, 0,  23,  96, true,  true,  true,  false, false},
};
// clang-format on

TEST_F(OpmTest, ProductAndFirmwareRules) {
  for (const ProductCase& c : kProducts) {
    SCOPED_TRACE(c.name);
    sim::MeterConfig config;
    config.productId = c.product;
    config.firmware = c.firmware;
    config.channels = c.channels;
    config.reportedChannelCount = c.reported;
    config.productOption = c.option;
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(config);
    const Bytes bytes = sent(index);
    EXPECT_EQ(opm.mfgFWRevision, c.firmware);
    EXPECT_EQ(opm.mfgProductID, c.product);
    EXPECT_EQ(opm.numChannels, c.numChannels);
    EXPECT_EQ(opm.byteCountGetChannel, c.byteCount);
    EXPECT_EQ(opm.allowRemote, c.allowRemote);
    EXPECT_EQ(meter(index).remote(), c.remoteSent);
    EXPECT_EQ(occurrences(bytes, {0x0E, 0x02}) > 0, c.countAsked);
    EXPECT_EQ(occurrences(bytes, {0x20, 0x00}) > 0, c.channel0Sent);
    EXPECT_EQ(opm.calibratedConversion(), c.calibrated);
    EXPECT_TRUE(opm.parametersLoaded);
    EXPECT_FALSE(opm.checkSumError);
    EXPECT_EQ(opm.waveTable, meter(index).config().waveTable);
  }
}

// Default calibration rows (wavelength, ADC value) by variant: channel 1 and 2 B, 3 C, 4 D,
// 5 E, any other A; all on gain 2.
struct Row {
  uint16_t wavelength;
  uint16_t adc;
};
const std::vector<Row> kVariantA{{850, 3850}, {1300, 6200}, {1550, 6350}};
const std::vector<Row> kVariantC{{650, 3850}, {850, 6200}, {980, 6350}};
const std::vector<Row> kVariantE{{480, 2850}, {650, 3850}, {850, 6200}, {980, 6350}, {1080, 6450}};

const std::vector<Row>& variantFor(int channel) {
  switch (channel) {
    case 3:
    case 4:
      return kVariantC;  // D is the same as C
    case 5:
      return kVariantE;
    default:
      return kVariantA;
  }
}

struct FewChannelsCase {
  uint16_t product;
  uint16_t firmware;
  int channels;
};

TEST_F(OpmTest, MissingChannelsGetDefaultRowsAndChannelZeroCopies) {
  const FewChannelsCase cases[] = {{420, 110, 7}, {420, 110, 3}, {445, 110, 3}, {445, 104, 24}};
  for (const FewChannelsCase& fc : cases) {
    // A 445 before firmware 105 is taken for 23 channels without being asked.
    const int present = fc.firmware > 104 ? fc.channels : 23;
    SCOPED_TRACE(std::to_string(fc.product) + " with " + std::to_string(present) + " channels");
    sim::MeterConfig config;
    config.productId = fc.product;
    config.firmware = fc.firmware;
    config.channels = fc.channels;
    const size_t index = bridge.size();
    TUSBOPM& opm = attach(config);
    const sim::MeterConfig& m = meter(index).config();
    ASSERT_EQ(opm.presentChannels(), present);

    for (int c = 0; c < present; ++c) {
      for (int w = 0; w < 8; ++w) {
        EXPECT_EQ(opm.calTable[w][c].adcValue, m.calPoints[w][c].adcValue);
        EXPECT_EQ(opm.calTable[w][c].gain, m.calPoints[w][c].gain);
      }
      EXPECT_TRUE(opm.chBuffer[c].active);
      EXPECT_EQ(opm.chBuffer[c].waveIndex, m.parameters[c].waveIndex);
      for (int g = 0; g < 8; ++g) {
        EXPECT_EQ(opm.chBuffer[c].offset[g], m.parameters[c].offset[g]);
        EXPECT_DOUBLE_EQ(opm.chBuffer[c].gainAdj[g], m.parameters[c].gainAdjCenti[g] / 100.0);
      }
    }
    for (int c = present; c < 24; ++c) {
      SCOPED_TRACE(c);
      const std::vector<Row>& rows = variantFor(c);
      for (size_t w = 0; w < rows.size(); ++w) {
        EXPECT_EQ(opm.calTable[w][c].adcValue, rows[w].adc);
        EXPECT_EQ(opm.calTable[w][c].gain, 2);
        EXPECT_EQ(opm.calTable[w][c].waveIndex, w);
      }
      EXPECT_FALSE(opm.chBuffer[c].active);
      EXPECT_EQ(opm.chBuffer[c].waveIndex, opm.chBuffer[0].waveIndex);
      EXPECT_EQ(opm.chBuffer[c].offset, opm.chBuffer[0].offset);
      EXPECT_EQ(opm.chBuffer[c].gainAdj, opm.chBuffer[0].gainAdj);
    }
    // The default rows leave the meter's wavelengths alone, also when the calibration table is
    // loaded again later.
    EXPECT_EQ(opm.waveTable, m.waveTable);
  }
}

TEST_F(OpmTest, NumberOfCalibrationPoints) {
  sim::MeterConfig twelve;
  twelve.numCalPoints = 12;
  EXPECT_EQ(attach(twelve).numCalPoints(), 7);

  // Only wave index 0 calibrated: every question reloads the calibration table, which keeps
  // the meter's wave table.
  sim::MeterConfig single;
  single.numCalPoints = 0;
  single.channels = 3;
  single.waveTable = {1310, 1550, 0, 0, 0, 0, 0, 0};
  TUSBOPM& opm = attach(single);
  meter(1).clearLog();
  EXPECT_EQ(opm.numCalPoints(), 0);
  EXPECT_EQ(occurrences(sent(1), {0x26, 0x02}), 1);
  EXPECT_EQ(occurrences(sent(1), {0x26, 0x03}), 0);
  EXPECT_EQ(opm.waveTable, single.waveTable);
}

TEST_F(OpmTest, ParameterWriteBackEncoding) {
  TUSBOPM& opm = attach();
  TCHRecord& rec = opm.chBuffer[2];
  rec.waveIndex = 4;
  rec.offset = {-5, 0, 1, 300, -300, 32767, -32768, 7};
  rec.gainAdj = {-0.07, 0.0, 0.29, -0.29, 0.077, -0.077, 327.67, -327.68};
  meter().clearLog();
  opm.WriteOPMParameters_Channel(2);
  // clang-format off
  const Bytes expected{0x29, 2, 4,
                       0xFB, 0xFF, 0xF9, 0xFF,   // -5, -7 hundredths
                       0x00, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x1D, 0x00,   // 1, 29
                       0x2C, 0x01, 0xE3, 0xFF,   // 300, -29
                       0xD4, 0xFE, 0x07, 0x00,   // -300, 7 (0.077 toward zero)
                       0xFF, 0x7F, 0xF9, 0xFF,   // 32767, -7
                       0x00, 0x80, 0xFF, 0x7F,   // -32768, 32767
                       0x07, 0x00, 0x00, 0x80};  // 7, -32768
  // clang-format on
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(meter().config().parameters[2].offset[0], -5);
  EXPECT_EQ(meter().config().parameters[2].gainAdjCenti[0], -7);
}

TEST_F(OpmTest, LoadedParametersGoBackUnchanged) {
  sim::MeterConfig config;
  for (int c = 0; c < 24; ++c) {
    sim::ChannelParameters p;
    p.waveIndex = static_cast<uint8_t>(c % 8);
    for (int g = 0; g < 8; ++g) {
      p.offset[g] = static_cast<int16_t>(1000 * c - 317 * g - 9000);
      p.gainAdjCenti[g] = static_cast<int16_t>(1371 * c * (g + 1) % 65536 - 32768);
    }
    config.parameters.push_back(p);
  }
  TUSBOPM& opm = attach(config);
  const sim::MeterConfig before = meter().config();
  opm.WriteOPMParameters();
  for (int c = 0; c < 24; ++c) {
    EXPECT_EQ(meter().config().parameters[c].waveIndex, before.parameters[c].waveIndex);
    EXPECT_EQ(meter().config().parameters[c].offset, before.parameters[c].offset);
    EXPECT_EQ(meter().config().parameters[c].gainAdjCenti, before.parameters[c].gainAdjCenti);
  }

  // Every correction the meter can hold survives the round through the driver.
  for (int centi = -32768; centi <= 32767; centi += 8) {
    for (int g = 0; g < 8; ++g) opm.chBuffer[0].gainAdj[g] = (centi + g) * 10 / 1000.0;
    opm.WriteOPMParameters_Channel(0);
    meter().clearLog();
    for (int g = 0; g < 8; ++g)
      ASSERT_EQ(meter().config().parameters[0].gainAdjCenti[g], centi + g);
  }
}

TEST_F(OpmTest, CalibrationAndWaveTableWriteBack) {
  sim::MeterConfig config;
  config.productId = 445;
  config.channels = 3;
  TUSBOPM& opm = attach(config);

  opm.calTable[6][1] = {0, 0x1234, 5, 0.0};
  meter().clearLog();
  opm.WriteCalTable_Channel(1);
  Bytes expected{0x27, 1};
  for (int w = 0; w < 8; ++w) {
    expected.push_back(static_cast<uint8_t>(opm.calTable[w][1].adcValue & 0xFF));
    expected.push_back(static_cast<uint8_t>(opm.calTable[w][1].adcValue >> 8));
    expected.push_back(opm.calTable[w][1].gain);
  }
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(meter().config().calPoints[6][1].adcValue, 0x1234);
  EXPECT_EQ(meter().config().calPoints[6][1].gain, 5);

  // The whole table goes to the meter's three channels only.
  meter().clearLog();
  opm.WriteCalTable();
  const Bytes all = sent();
  ASSERT_EQ(all.size(), 3u * 26u);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(all[26 * c], 0x27);
    EXPECT_EQ(all[26 * c + 1], c);
  }

  opm.waveTable = {1310, 1550, 1625, 0, 0, 0, 0, 0x0102};
  meter().clearLog();
  EXPECT_EQ(opm.WriteWaveTable(), 2);
  EXPECT_EQ(sent(),
            (Bytes{0x25, 0x1E, 0x05, 0x0E, 0x06, 0x59, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01}));
  EXPECT_EQ(meter().config().waveTable, opm.waveTable);
}

TEST_F(OpmTest, InstrumentInfoListsFittedModules) {
  sim::MeterConfig config;
  config.moduleFirmware[0] = 31;
  config.moduleFirmware[1] = 0x37;
  config.moduleFirmware[11] = 0x37;
  TUSBOPM& opm = attach(config);
  meter().clearLog();
  TStringList sld, slp;
  opm.GetInstrumentInfo(sld, slp);
  ASSERT_EQ(sld.size(), slp.size());
  const TStringList names{"Application Build: ",
                          "ZyBasic Driver Version:",
                          "Product ID:",
                          "Product Option:",
                          "Firmware ID:",
                          "MainBoard FWare:",
                          "Elmar Driver Version:",
                          "Channel count:",
                          "OPM Channel count:",
                          "Module 1:",
                          "Module 3:",
                          "Module 4:",
                          "Module 5:",
                          "Module 6:",
                          "Module 7:",
                          "Module 8:",
                          "Module 9:",
                          "Module 10:",
                          "Module 11:"};
  EXPECT_EQ(sld, names);
  EXPECT_EQ(slp[2], "420");
  EXPECT_EQ(slp[6], "102");
  EXPECT_EQ(slp[7], "23");
  EXPECT_EQ(slp[8], "0");
  EXPECT_EQ(slp[9], "31");
  EXPECT_EQ(slp[10], "21");
  EXPECT_EQ(occurrences(sent(), {0x0E, 0x06}), 12);  // slots 0..11
}

TEST_F(OpmTest, ModuleFirmwareGoesToTheLastAddressedMeter) {
  TUSBOPM& a = attach();
  sim::MeterConfig other;
  other.moduleFirmware[0] = 44;
  TUSBOPM& b = attach(other);
  b.GetID();
  EXPECT_EQ(a.GetModuleFirmware(0), 44);
  a.GetID();
  EXPECT_EQ(a.GetModuleFirmware(0), 21);
}

TEST_F(OpmTest, StoreStampsTheDateAndBacklightSwitches) {
  TUSBOPM& opm = attach();
  clock.setLocal({2031, 11, 28, 9, 30, 0, 0});
  opm.WriteEEPROM();
  EXPECT_EQ(meter().storeCount(), 1);
  EXPECT_EQ(meter().eeprom()[4], 11);
  EXPECT_EQ(meter().eeprom()[5], 28);
  EXPECT_EQ(meter().eeprom()[6], 31);

  opm.BackLight(0);
  EXPECT_EQ(meter().backlight(), 0);
  opm.BackLight(1);
  EXPECT_EQ(meter().backlight(), 1);
  meter().clearLog();
  EXPECT_EQ(opm.Reset(0x33), 1);
  EXPECT_EQ(sent(), (Bytes{0x00, 0x33}));
}

}  // namespace
}  // namespace zerin
