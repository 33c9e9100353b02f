#include "usb/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seams/pump.h"
#include "support/sim_fixture.h"
#include "usb/delay.h"
#include "usb/version.h"

namespace zerin {
namespace {

using testing::SimRackTest;

TEST(LinkWithoutBridges, NothingAttached) {
  ResetUSBLink();
  EXPECT_EQ(GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(usbDeviceCount, 0u);
  std::string serial, description;
  EXPECT_EQ(Open_USB_FirstFree(serial, description), -1);
  EXPECT_EQ(usbCurrentHandle, 0u);
  EXPECT_FALSE(usbReportErrors);
}

class LinkTest : public SimRackTest {};

TEST_F(LinkTest, ListsSerialAndDescriptionAndHeldDevicesAsInUse) {
  sim::MeterConfig longOne;
  longOne.serialNumber = std::string(60, 'S');
  longOne.description = std::string(30, 'D') + std::string(30, 'd');
  addMeter(longOne);
  addMeter();
  bridge.device(1).heldByOther = true;

  ASSERT_EQ(GetFTDeviceCount(), FT_OK);
  EXPECT_EQ(usbDeviceCount, 2u);
  EXPECT_EQ(GetFTDeviceSerialNo(0), FT_OK);
  EXPECT_EQ(usbListText, std::string(49, 'S'));
  EXPECT_EQ(GetFTDeviceDescription(0), FT_OK);
  EXPECT_EQ(usbListText.size(), 49u);

  EXPECT_NE(GetFTDeviceSerialNo(1), FT_OK);
  EXPECT_EQ(usbListText, "in use");
  EXPECT_TRUE(usbErrorFlag);
  EXPECT_EQ(usbLastErrorText, "GetFTDeviceSerialNo[1] - Device Not Opened...");
  EXPECT_NE(GetFTDeviceDescription(1), FT_OK);
  EXPECT_EQ(usbListText, "in use");

  // The device table keeps 16 characters of each text.
  EXPECT_NE(openDevice(0), 0u);
  EXPECT_EQ(usbDeviceTable[0].serialNo, std::string(16, 'S'));
  EXPECT_EQ(usbDeviceTable[0].description, std::string(16, 'D'));
  EXPECT_EQ(usbDeviceTable[0].handle, usbCurrentHandle);
  EXPECT_EQ(openDevice(1), 0u);
  EXPECT_EQ(usbLastErrorText, "FT_Open [1] - Device Not Opened...");
  EXPECT_EQ(usbDeviceTable[1].serialNo, "in use");
}

TEST_F(LinkTest, FirstFreeSkipsHeldDevicesAndLeavesOneOpen) {
  addMeter();
  sim::MeterConfig second;
  second.serialNumber = "ZR2";
  second.description = "Fenwa";
  addMeter(second);
  bridge.device(0).heldByOther = true;
  std::string serial, description;
  EXPECT_EQ(Open_USB_FirstFree(serial, description), FT_OK);
  EXPECT_EQ(serial, "ZR2");
  EXPECT_EQ(description, "Fenwa");
  EXPECT_EQ(usbCurrentDevice, 1);
  EXPECT_EQ(bridge.openHandles(), 1u);
  EXPECT_EQ(Find_USB_Handle(usbCurrentHandle), 1);
  EXPECT_EQ(Close_USB_Device(), FT_OK);
  EXPECT_EQ(Find_USB_Handle(usbCurrentHandle), -1);
  EXPECT_EQ(bridge.openHandles(), 0u);
  // Closing again names the handle in hexadecimal.
  const FT_HANDLE h = usbCurrentHandle;
  usbReportErrors = true;
  EXPECT_EQ(Close_USB_Device(), FT_INVALID_HANDLE);
  char expected[64];
  std::snprintf(expected, sizeof expected, "FT_Close [handle:%X] - Invalid Handle...", h);
  EXPECT_EQ(usbLastErrorText, expected);
}

TEST_F(LinkTest, ReadsReturnWhatArrivedWithinTheTimeout) {
  addMeter();
  ASSERT_NE(openDevice(0), 0u);
  ASSERT_EQ(Set_USB_Timeouts(200, 200), FT_OK);

  // Temperature: the meter answers three bytes; a read of four returns three after the time-out.
  ASSERT_EQ(Write_USB_Byte(0x07), 1);
  const uint64_t start = clock.monotonicMillis();
  EXPECT_EQ(Read_USB_Buffer(4), 3);
  EXPECT_GE(clock.monotonicMillis() - start, 200u);
  EXPECT_EQ(Read_USB_Buffer(4), 0);

  uint16_t w = 0xAAAA;
  EXPECT_EQ(Read_USB_Word(w), 0);
  EXPECT_EQ(w, 0);

  // A failing read returns the negated status and leaves the receive queue empty.
  ASSERT_EQ(Write_USB_Byte(0x07), 1);
  bridge.device(0).failReads = 1;
  EXPECT_EQ(Read_USB_Buffer(3), -FT_IO_ERROR);
  ASSERT_EQ(Get_USB_QueueStatus(), FT_OK);
  EXPECT_EQ(usbRxCount, 0u);
}

TEST_F(LinkTest, WordsGoOutLittleEndianAndSignedWordsComeBack) {
  addMeter();
  ASSERT_NE(openDevice(0), 0u);
  sim::SimMeter& meter = bridge.meter(0);
  struct Case {
    int value;
    std::vector<uint8_t> bytes;
  } cases[] = {{-1, {0xFF, 0xFF}}, {300, {0x2C, 0x01}}, {-2, {0xFE, 0xFF}}, {0, {0, 0}}};
  for (const Case& c : cases) {
    meter.clearLog();
    EXPECT_EQ(Write_USB_Int16(c.value), 2);
    ASSERT_EQ(meter.writes.size(), 1u);
    EXPECT_EQ(meter.writes[0], c.bytes) << c.value;
  }
  // Unknown bytes are echoed: 0xFE 0xFF come back as -2. (A purge drops only what reached the
  // host: the echoes still on the line are let in first.)
  clock.advanceMillis(50);
  Purge_USB_RX();
  Set_USB_Timeouts(200, 200);
  usbTxBuffer[0] = 0xFE;
  usbTxBuffer[1] = 0xFF;
  ASSERT_EQ(Write_USB_Buffer(2), 2);
  int value = 0;
  EXPECT_EQ(Read_USB_SignedWord(value), 2);
  EXPECT_EQ(value, -2);
}

TEST_F(LinkTest, WaitStopsAsSoonAsTheBytesAreQueuedOrAfterItsPolls) {
  addMeter();
  ASSERT_NE(openDevice(0), 0u);
  ASSERT_EQ(Write_USB_Byte(0x82), 1);
  EXPECT_EQ(Wait_USB_RxCount(1, 100), 1u);
  EXPECT_LT(usbPollCount, 100);
  EXPECT_EQ(Wait_USB_RxBytes(24, 100), FT_OK);
  EXPECT_EQ(usbPollCount, 100);
  EXPECT_EQ(Wait_USB_RxBytes(-1, 100), FT_OK);
  EXPECT_EQ(usbPollCount, 0);
}

TEST_F(LinkTest, DrainTakesMoreThanTheReceiveBufferInPieces) {
  addMeter();
  ASSERT_NE(openDevice(0), 0u);
  // 40000 unknown bytes come back as 40000 echoes, more than the receive buffer holds.
  for (int sent = 0; sent < 40000; sent += 20000) {
    std::fill(usbTxBuffer.begin(), usbTxBuffer.begin() + 20000, 0x99);
    ASSERT_EQ(Write_USB_Buffer(20000), 20000);
  }
  clock.advanceMillis(1000);  // 40000 bytes take 434 ms at 921 600 baud
  ASSERT_EQ(Get_USB_QueueStatus(), FT_OK);
  ASSERT_EQ(usbRxCount, 40000u);
  EXPECT_EQ(Purge_USB_RX(), FT_OK);
  ASSERT_EQ(Get_USB_QueueStatus(), FT_OK);
  EXPECT_EQ(usbRxCount, 0u);
}

TEST_F(LinkTest, FailedWritePurgesAndReportsTheStatus) {
  addMeter();
  ASSERT_NE(openDevice(0), 0u);
  bridge.device(0).failWrites = 1;
  EXPECT_EQ(Write_USB_Byte(0x82), -FT_IO_ERROR);
  EXPECT_EQ(usbLastIOStatus, FT_IO_ERROR);
  EXPECT_EQ(Write_USB_Byte(0x82), 1);
}

// A message handled inside a wait may address another meter; the wait goes on with its own.
TEST_F(LinkTest, WaitsKeepTheirHandleWhateverTheMessagesAddress) {
  addMeter();
  addMeter();
  const FT_HANDLE other = openDevice(1);
  const FT_HANDLE mine = openDevice(0);
  ASSERT_NE(other, 0u);
  ASSERT_NE(mine, 0u);
  static FT_HANDLE elsewhere = 0;
  elsewhere = other;
  MessagePump previous = setMessagePump([] { usbCurrentHandle = elsewhere; });
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    usbCurrentHandle = mine;
    if (way == 0) {
      Wait_USB_RxBytes(1, 5);
    } else {
      Wait_USB_RxUntil(1, clock.monotonicMicros() + 5000);
    }
    EXPECT_EQ(usbCurrentHandle, mine);
  }
  setMessagePump(previous);
}

TEST_F(LinkTest, TickDelayWaitsTheFullTimeAcrossATickCounterWrap) {
  clock.setTicksBeforeWrap(10);
  const uint32_t before = clock.tickCount32();
  const uint64_t start = clock.monotonicMillis();
  TickDelay(50);
  EXPECT_GE(clock.monotonicMillis() - start, 50u);
  EXPECT_LT(clock.tickCount32(), before);  // the counter did wrap
  const uint64_t t = clock.monotonicMicros();
  HiResDelay(0);
  EXPECT_EQ(clock.monotonicMicros(), t);
}

TEST(DelayPump, WaitsPumpMessages) {
  FakeClock c;
  ScopedClock guard(c);
  static int pumped = 0;
  pumped = 0;
  MessagePump previous = setMessagePump([] { ++pumped; });
  HiResDelay(5);
  TickDelay(5);
  setMessagePump(previous);
  EXPECT_GT(pumped, 2);
}

TEST(Version, FourNumbers) {
  const std::string v = GetAppVersion();
  int a, b, c, d;
  EXPECT_EQ(std::sscanf(v.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << v;
}

}  // namespace
}  // namespace zerin
