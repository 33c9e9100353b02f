#include "instruments/zybasic.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/sim_fixture.h"

namespace zerin {
namespace {

using Bytes = std::vector<uint8_t>;

class ZyBasicTest : public testing::SimRackTest {
 protected:
  // Opens device `index` into a new instrument object and runs the handshake.
  void attach(TZYBASIC& inst, int index = 0) {
    inst.USBHandle = openDevice(index);
    ASSERT_NE(inst.USBHandle, 0u);
    ASSERT_EQ(inst.Init(), 0);
  }
};

TEST_F(ZyBasicTest, InitWithoutAnyBridgeFails) {
  TZYBASIC inst;
  EXPECT_EQ(inst.Init(), -5);
  EXPECT_EQ(inst.USBHandle, 0u);
  EXPECT_FALSE(inst.initDone);
}

TEST_F(ZyBasicTest, InitOpensTheFirstFreeDeviceAndShakesHands) {
  sim::MeterConfig c;
  c.serialNumber = "ZR77";
  c.description = "Elmar";
  addMeter(c);
  TZYBASIC inst;
  EXPECT_EQ(inst.Init(), 0);
  EXPECT_TRUE(inst.initDone);
  EXPECT_NE(inst.USBHandle, 0u);
  EXPECT_EQ(inst.serialNumberUSB, "ZR77");
  EXPECT_EQ(inst.deviceDesc, "Elmar");
}

TEST_F(ZyBasicTest, WrongOrMissingHandshake) {
  addMeter();
  TZYBASIC inst;
  inst.USBHandle = openDevice(0);
  bridge.meter(0).faults.wrongHandshake = true;
  EXPECT_EQ(inst.Init(), -4);
  EXPECT_FALSE(inst.initDone);
  bridge.meter(0).faults = {};
  bridge.meter(0).faults.noReply = true;
  EXPECT_EQ(inst.Init(), -3);  // nothing came back
  EXPECT_FALSE(inst.initDone);
}

// An echo that comes after Init gave its handshake up must not be taken for the echo of the
// next try: the next try's own echo would then come later, into some other exchange's reply.
// Whatever Init decides, "ready" means nothing more is owed on the line.
TEST_F(ZyBasicTest, AnEchoOwedFromAnEarlierHandshakeIsNotTakenForTheNewOne) {
  struct Case {
    const char* name;
    std::vector<int> lateHandshakes;  // planned late exchanges (1 = the first handshake)
    bool everyHandshakeLate;
    bool ready;
  };
  const Case cases[] = {
      {"the first late", {1}, false, true},
      {"the first two late", {1, 2}, false, true},
      {"every one late", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t d = static_cast<size_t>(addMeter());
    sim::SimMeter& meter = bridge.meter(d);
    for (int k : c.lateHandshakes) meter.plan.push_back({k, sim::FaultKind::Late});
    if (c.everyHandshakeLate) {
      meter.faults.commands = {0x82};
      meter.faults.afterHostTimeoutMs = 30;
    }
    TZYBASIC inst;
    inst.USBHandle = openDevice(static_cast<int>(d));
    const int r = inst.Init();
    EXPECT_EQ(r >= 0, c.ready) << r;
    if (r < 0) continue;
    clock.sleepMicros(2'000'000);
    inst.Select();
    ASSERT_EQ(Get_USB_QueueStatus(), FT_OK);
    EXPECT_EQ(usbRxCount, 0u) << "bytes came after the line was taken as in step";
  }
}

TEST_F(ZyBasicTest, ChecksumOfAValidAnErasedAndAnUnreachableEeprom) {
  addMeter();
  sim::MeterConfig erased;
  erased.erasedEeprom = true;
  erased.serialNumber = "ZR2";
  addMeter(erased);
  TZYBASIC good, blank;
  attach(good, 0);
  attach(blank, 1);
  EXPECT_TRUE(good.CheckSumTest());
  EXPECT_FALSE(blank.CheckSumTest());
  EXPECT_EQ(blank.EEReadWord(2), 0xFFFF);

  // The first write fails: the word reads as 0xFFFF and the test fails.
  bridge.device(0).failWrites = 1;
  EXPECT_EQ(good.EEReadWord(8), 0xFFFF);
  bridge.device(0).failWrites = 1;
  EXPECT_FALSE(good.CheckSumTest());
  EXPECT_TRUE(good.CheckSumTest());

  // A changed byte breaks the checksum until it is updated.
  EXPECT_EQ(good.EEWriteByte(100, 0x5A), 1);
  EXPECT_EQ(good.EEReadByte(100), 0x5A);
  EXPECT_FALSE(good.CheckSumTest());
  good.UpdateCheckSum();
  EXPECT_TRUE(good.CheckSumTest());
}

TEST_F(ZyBasicTest, EepromWordsIntegersAndDates) {
  addMeter();
  TZYBASIC inst;
  attach(inst);
  EXPECT_EQ(inst.EEWriteWord(200, 0xBEEF), 1);
  EXPECT_EQ(inst.EEReadWord(200), 0xBEEF);
  EXPECT_EQ(inst.EEWriteInteger(202, -3), 1);
  EXPECT_EQ(inst.EEReadInteger(202), -3);
  inst.EEDateWrite(4, 12, 31, 26);
  uint16_t mm = 0, dd = 0, yy = 0;
  inst.EEDateRead(4, mm, dd, yy);
  EXPECT_EQ(mm, 12);
  EXPECT_EQ(dd, 31);
  EXPECT_EQ(yy, 26);
  bridge.device(0).failWrites = 1;
  EXPECT_EQ(inst.EEWriteWord(200, 1), -1);
}

TEST_F(ZyBasicTest, WriteBufferGoesOutInBlocksOfSixtyFour) {
  addMeter();
  TZYBASIC inst;
  attach(inst);
  struct Case {
    int count;
    std::vector<int> sizes;
  } cases[] = {{130, {64, 64, 2}}, {128, {64, 64, 0}}, {10, {10}}};
  std::vector<uint8_t> data(130);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    sim::SimMeter& meter = bridge.meter(0);
    meter.clearLog();
    inst.EEWriteBuffer(300, c.count, data.data());
    ASSERT_EQ(meter.writes.size(), 2 * c.sizes.size()) << c.count;
    for (size_t b = 0; b < c.sizes.size(); ++b) {
      EXPECT_EQ(meter.writes[2 * b], Bytes{0x15});
      const Bytes& block = meter.writes[2 * b + 1];
      ASSERT_EQ(block.size(), 3u + c.sizes[b]);
      EXPECT_EQ(block[0], c.sizes[b]);
      EXPECT_EQ(block[1] + 256 * block[2], 300 + 64 * static_cast<int>(b));
      if (c.sizes[b] > 0) {
        EXPECT_EQ(block[3], data[64 * b]);
      }
    }
  }
  // What was written reads back through the block read.
  std::vector<uint8_t> back(130);
  inst.EEReadBuffer(300, 130, back.data());
  EXPECT_EQ(back, data);
}

TEST_F(ZyBasicTest, BusyOnlyAskedFromFirmware132) {
  addMeter();
  TZYBASIC inst;
  attach(inst);
  bridge.meter(0).faults.busyPolls = 3;
  inst.mfgFWRevision = 131;
  bridge.meter(0).clearLog();
  EXPECT_EQ(inst.GetBusy(), 0);
  EXPECT_EQ(inst.WaitReady(), 100);
  EXPECT_TRUE(bridge.meter(0).received.empty());
  inst.mfgFWRevision = 132;
  EXPECT_EQ(inst.WaitReady(), 97);
}

TEST_F(ZyBasicTest, CommandBytes) {
  addMeter();
  TZYBASIC inst;
  attach(inst);
  sim::SimMeter& meter = bridge.meter(0);
  struct Case {
    const char* what;
    int productId;
    int firmware;
    void (*run)(TZYBASIC&);
    Bytes sent;
  } cases[] = {
      {"temp cal, product 10, fw 104",
       10,
       104,
       [](TZYBASIC& i) { i.SetTempCal(-300); },
       {0x19, 0x01, 0x01, 0x2C}},
      {"temp cal, product 10, fw 105",
       10,
       105,
       [](TZYBASIC& i) { i.SetTempCal(-300); },
       {0x19, 0x01, 0x2C, 0x01}},
      {"temp cal, product 11, positive",
       11,
       110,
       [](TZYBASIC& i) { i.SetTempCal(5); },
       {0x19, 0x00, 0x05, 0x00}},
      {"temp cal, other products",
       420,
       110,
       [](TZYBASIC& i) { i.SetTempCal(-2); },
       {0x19, 0xFE, 0xFF}},
      {"eeprom reset before 126", 420, 125, [](TZYBASIC& i) { i.EEPROM_Reset(); }, {0x00, 0x77}},
      {"eeprom reset from 126",
       420,
       126,
       [](TZYBASIC& i) { i.EEPROM_Reset(); },
       {0x00, 0x77, 0x77}},
      {"utility word",
       420,
       110,
       [](TZYBASIC& i) { i.SetUtilityDataWord(0x10, 0x1234); },
       {0x48, 0x10, 0x34, 0x12}},
      {"backlight", 420, 110, [](TZYBASIC& i) { i.BackLight(0); }, {0x2A, 0x00}},
      {"temperature mode", 420, 110, [](TZYBASIC& i) { i.SetTempMode(2); }, {0x1B, 0x02}},
      {"reset", 420, 110, [](TZYBASIC& i) { i.Reset(3); }, {0x00, 0x03}},
  };
  for (const Case& c : cases) {
    inst.mfgProductID = c.productId;
    inst.mfgFWRevision = c.firmware;
    meter.clearLog();
    c.run(inst);
    EXPECT_EQ(meter.received, c.sent) << c.what;
  }
}

TEST_F(ZyBasicTest, RemoteModeOnlyWhenAllowed) {
  addMeter();
  TZYBASIC inst;
  attach(inst);
  inst.allowRemote = false;
  bridge.meter(0).clearLog();
  EXPECT_EQ(inst.RemoteMode(1), 1);
  EXPECT_TRUE(bridge.meter(0).received.empty());
  inst.allowRemote = true;
  EXPECT_EQ(inst.RemoteMode(1), 1);
  EXPECT_EQ(bridge.meter(0).received, (Bytes{0x30, 0x01}));
  EXPECT_EQ(inst.remote_mode, 1);
}

TEST_F(ZyBasicTest, EveryCommandGoesToItsOwnMeter) {
  addMeter();
  sim::MeterConfig second;
  second.serialNumber = "ZR2";
  addMeter(second);
  TZYBASIC a, b;
  attach(a, 0);
  attach(b, 1);
  bridge.meter(0).clearLog();
  bridge.meter(1).clearLog();
  b.BackLight(1);  // the link now points at b
  a.BackLight(0);
  EXPECT_EQ(bridge.meter(0).received, (Bytes{0x2A, 0x00}));
  EXPECT_EQ(bridge.meter(1).received, (Bytes{0x2A, 0x01}));
}

TEST_F(ZyBasicTest, IdentityAndInformationLines) {
  sim::MeterConfig c;
  c.moduleId = 13;
  c.mainBoardFirmware = 121;
  c.mfgSerial = 4711;
  c.productId = 420;
  c.productOption = 3;
  addMeter(c);
  TZYBASIC inst;
  attach(inst);
  EXPECT_EQ(inst.LoadModuleParameters(), 1);
  EXPECT_EQ(inst.mfgFWRevision, 121);
  EXPECT_EQ(inst.mfgFW_ID, 13);
  EXPECT_EQ(inst.mfgSerial, 4711);
  EXPECT_EQ(inst.mfgProductID, 420);
  EXPECT_EQ(inst.mfgProductOption, 3);
  EXPECT_TRUE(inst.parametersLoaded);
  TStringList sld, slp;
  inst.GetInstrumentInfo(sld, slp);
  const TStringList names = {
      "Application Build: ", "ZyBasic Driver Version:", "Product ID:", "Product Option:",
      "Firmware ID:",        "MainBoard FWare:"};
  EXPECT_EQ(sld, names);
  ASSERT_EQ(slp.size(), 6u);
  EXPECT_EQ(slp[1], "102");
  EXPECT_EQ(slp[2], "420");
  EXPECT_EQ(slp[4], "13");
  EXPECT_EQ(slp[5], "121");
  EXPECT_EQ(inst.DataTest(0x5A), 0x5A);
}

TEST_F(ZyBasicTest, TemperatureAndItsConversions) {
  sim::MeterConfig c;
  c.temperatureRaw = 2000;
  addMeter(c);
  TZYBASIC inst;
  attach(inst);
  int raw = 0;
  EXPECT_EQ(inst.ReadTemperature(raw), 1);
  EXPECT_EQ(raw, 2000);
  EXPECT_NEAR(inst.ConvertToCelcius(2000), (2000 * 2500 / 4096.0 - 986) / 3.55, 1e-12);
  EXPECT_NEAR(inst.ConvertToFarenheit(2000), inst.ConvertToCelcius(2000) * 9 / 5 + 32, 1e-12);
  bridge.meter(0).faults.noReply = true;
  EXPECT_EQ(inst.ReadTemperature(raw), -1);
  EXPECT_EQ(raw, 1700);
}

TEST_F(ZyBasicTest, DestroyClosesTheHandleOnce) {
  addMeter();
  {
    TZYBASIC inst;
    attach(inst);
    EXPECT_EQ(bridge.openHandles(), 1u);
  }
  EXPECT_EQ(bridge.openHandles(), 0u);
}

}  // namespace
}  // namespace zerin
