#include "usb/link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "seams/clock.h"
#include "seams/pump.h"
#include "usb/delay.h"

namespace zerin {

thread_local FT_HANDLE usbCurrentHandle = 0;
int usbCurrentDevice = 0;
thread_local bool usbReportErrors = true;
thread_local bool usbErrorFlag = false;
thread_local int usbLastError = 0;
thread_local int usbLastIOStatus = 0;
thread_local uint32_t usbRxCount = 0;
thread_local int usbPollCount = 0;
thread_local std::array<uint8_t, kUsbBufferSize> usbRxBuffer{};
thread_local std::array<uint8_t, kUsbBufferSize> usbTxBuffer{};
uint32_t usbDeviceCount = 0;
std::array<char, kUsbListBufferSize> usbListBuffer{};
std::string usbListText;
std::array<TUSBDeviceSlot, 64> usbDeviceTable{};
thread_local std::string usbLastErrorText;

namespace {

std::string format(const char* pattern, long long value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Copies a text from the bridge library through the list buffer: at most 49 characters.
void takeListText(const std::string& text) {
  usbListBuffer.fill(0);
  std::memcpy(usbListBuffer.data(), text.data(), std::min(text.size(), usbListBuffer.size() - 1));
  usbListBuffer[49] = 0;
  usbListText = usbListBuffer.data();
}

FT_STATUS listText(int index, bool serial, const char* label) {
  std::string text;
  Bridge& b = bridge();
  const FT_STATUS s = index < 0 ? FT_INVALID_PARAMETER
                      : serial  ? b.serialNumber(static_cast<uint32_t>(index), text)
                                : b.description(static_cast<uint32_t>(index), text);
  if (s == FT_OK) {
    takeListText(text);
  } else {
    usbListText = "in use";
    Report_USB_Error(label, s);
  }
  return s;
}

}  // namespace

void ResetUSBLink() {
  usbCurrentHandle = 0;
  usbCurrentDevice = 0;
  usbReportErrors = true;
  usbErrorFlag = false;
  usbLastError = 0;
  usbLastIOStatus = 0;
  usbRxCount = 0;
  usbPollCount = 0;
  usbRxBuffer.fill(0);
  usbTxBuffer.fill(0);
  usbDeviceCount = 0;
  usbListBuffer.fill(0);
  usbListText.clear();
  for (auto& slot : usbDeviceTable) slot = TUSBDeviceSlot{};
  usbLastErrorText.clear();
}

void Report_USB_Error(const std::string& label, FT_STATUS status) {
  usbErrorFlag = true;
  usbLastError = status;
  if (!usbReportErrors) return;
  static const char* const kSuffix[] = {"",
                                        " - Invalid Handle...",
                                        " - Device Not Found....",
                                        " - Device Not Opened...",
                                        " - General IO Error...",
                                        " - Insufficient Resources...",
                                        " - Invalid Parameter ..."};
  if (status >= 1 && status <= 6) usbLastErrorText = label + kSuffix[status];
}

FT_STATUS GetFTDeviceCount() {
  const FT_STATUS s = bridge().deviceCount(usbDeviceCount);
  if (s != FT_OK) Report_USB_Error("GetFTDeviceCount", s);
  return s;
}

FT_STATUS GetFTDeviceSerialNo(int index) {
  return listText(index, true, format("GetFTDeviceSerialNo[%d]", index).c_str());
}

FT_STATUS GetFTDeviceDescription(int index) {
  return listText(index, false, "GetFTDeviceDescription");
}

FT_STATUS Open_USB_Device() {
  const int i = usbCurrentDevice;
  const bool inTable = i >= 0 && i < static_cast<int>(usbDeviceTable.size());
  GetFTDeviceSerialNo(i);
  if (inTable) usbDeviceTable[i].serialNo = usbListText.substr(0, 16);
  GetFTDeviceDescription(i);
  if (inTable) usbDeviceTable[i].description = usbListText.substr(0, 16);
  FT_HANDLE handle = 0;
  const FT_STATUS s =
      i < 0 ? FT_INVALID_PARAMETER : bridge().open(static_cast<uint32_t>(i), handle);
  usbCurrentHandle = s == FT_OK ? handle : 0;
  if (inTable) usbDeviceTable[i].handle = usbCurrentHandle;
  if (s != FT_OK) Report_USB_Error(format("FT_Open [%d]", i), s);
  return s;
}

FT_STATUS Close_USB_Device() {
  const int k = Find_USB_Handle(usbCurrentHandle);
  if (k >= 0) usbDeviceTable[k].handle = 0;
  const FT_STATUS s = bridge().close(usbCurrentHandle);
  if (s != FT_OK) Report_USB_Error(format("FT_Close [handle:%llX]", usbCurrentHandle), s);
  return s;
}

int Open_USB_FirstFree(std::string& serial, std::string& description) {
  GetFTDeviceCount();
  usbReportErrors = false;
  int opened = -1;
  for (int i = 0; i <= static_cast<int>(usbDeviceCount); ++i) {
    usbCurrentDevice = i;
    if (Open_USB_Device() == FT_OK) {
      Close_USB_Device();
      opened = i;
      break;
    }
  }
  if (opened < 0) return -1;
  GetFTDeviceSerialNo(opened);
  serial = usbListText;
  GetFTDeviceDescription(opened);
  description = usbListText;
  usbCurrentDevice = opened;
  return Open_USB_Device();
}

int Find_USB_Handle(FT_HANDLE handle) {
  for (int k = 0; k < 32; ++k)
    if (usbDeviceTable[k].handle == handle) return k;
  return -1;
}

FT_STATUS Purge_USB_TX() {
  const FT_STATUS s = bridge().purge(usbCurrentHandle, FT_PURGE_TX);
  if (s != FT_OK) Report_USB_Error("FT_Purge TX", s);
  return s;
}

int Drain_USB_RX() {
  int total = 0;
  while (usbRxCount > 0) {
    const uint32_t n = std::min<uint32_t>(usbRxCount, kUsbBufferSize);
    uint32_t got = 0;
    usbLastIOStatus = bridge().read(usbCurrentHandle, usbRxBuffer.data(), n, got);
    if (usbLastIOStatus != FT_OK) return -usbLastIOStatus;
    total += static_cast<int>(got);
    if (got < n) break;
    if (Get_USB_QueueStatus() != FT_OK) break;
  }
  return total;
}

FT_STATUS Purge_USB_RX() {
  Get_USB_QueueStatus();
  if (usbRxCount > 0) Drain_USB_RX();
  const FT_STATUS s = bridge().purge(usbCurrentHandle, FT_PURGE_RX);
  if (s != FT_OK) Report_USB_Error("FT_Purge RX", s);
  return s;
}

FT_STATUS Set_USB_LatencyTimer(uint8_t ms) {
  const FT_STATUS s = bridge().setLatencyTimer(usbCurrentHandle, ms);
  if (s != FT_OK) Report_USB_Error("Set_USB_LatencyTimer", s);
  return s;
}

FT_STATUS Set_USB_Timeouts(uint32_t readMs, uint32_t writeMs) {
  const FT_STATUS s = bridge().setTimeouts(usbCurrentHandle, readMs, writeMs);
  if (s != FT_OK) Report_USB_Error("FT_SetTimeouts", s);
  return s;
}

FT_STATUS Get_USB_QueueStatus() {
  uint32_t rx = 0;
  const FT_STATUS s = bridge().queueStatus(usbCurrentHandle, rx);
  usbRxCount = s == FT_OK ? rx : 0;
  if (s != FT_OK) Report_USB_Error("FT_GetQueueStatus", s);
  return s;
}

int Write_USB_Buffer(int n) {
  if (n < 0 || n > static_cast<int>(kUsbBufferSize)) return -FT_INVALID_PARAMETER;
  uint32_t written = 0;
  const FT_STATUS s =
      bridge().write(usbCurrentHandle, usbTxBuffer.data(), static_cast<uint32_t>(n), written);
  usbLastIOStatus = s;
  if (s != FT_OK) {
    Purge_USB_TX();
    return -s;
  }
  return static_cast<int>(written);
}

int Read_USB_Buffer(int n) {
  // A read never asks for more than the receive buffer holds.
  n = std::clamp(n, 0, static_cast<int>(kUsbBufferSize));
  uint32_t got = 0;
  const FT_STATUS s =
      bridge().read(usbCurrentHandle, usbRxBuffer.data(), static_cast<uint32_t>(n), got);
  usbLastIOStatus = s;
  if (s != FT_OK) {
    Purge_USB_RX();  // its drain read leaves its own status in usbLastIOStatus
    return -s;
  }
  return static_cast<int>(got);
}

int Write_USB_String(const std::string& bytes) {
  const size_t n = std::min(bytes.size(), kUsbBufferSize);
  std::memcpy(usbTxBuffer.data(), bytes.data(), n);
  return Write_USB_Buffer(static_cast<int>(n));
}

int Write_USB_Byte(uint8_t b) {
  usbTxBuffer[0] = b;
  return Write_USB_Buffer(1);
}

int Write_USB_Word(uint16_t w) {
  usbTxBuffer[0] = static_cast<uint8_t>(w & 0xFF);
  usbTxBuffer[1] = static_cast<uint8_t>(w >> 8);
  return Write_USB_Buffer(2);
}

int Write_USB_Int16(int value) {
  if (value < 0) value += 65536;
  return Write_USB_Word(static_cast<uint16_t>(value & 0xFFFF));
}

int Read_USB_Byte(uint8_t& b) {
  const int r = Read_USB_Buffer(1);
  b = r > 0 ? usbRxBuffer[0] : 0;
  return r;
}

int Read_USB_Word(uint16_t& w) {
  const int r = Read_USB_Buffer(2);
  w = r > 0 ? static_cast<uint16_t>(usbRxBuffer[0] + 256 * usbRxBuffer[1]) : 0;
  return r;
}

int Read_USB_SignedWord(int& value) {
  uint16_t w = 0;
  const int r = Read_USB_Word(w);
  value = w > 32767 ? w - 65536 : w;
  return r;
}

FT_STATUS Wait_USB_RxBytes(int n, int maxPolls) {
  Clock& c = clock();
  const uint64_t end = c.monotonicMicros() + uint64_t(std::max(maxPolls, 0)) * 1000;
  FT_STATUS s = Get_USB_QueueStatus();
  usbPollCount = 0;
  const FT_HANDLE mine = usbCurrentHandle;
  while (n > static_cast<int64_t>(usbRxCount) && c.monotonicMicros() < end) {
    HiResDelay(1);
    usbCurrentHandle = mine;  // a message handled in the pause may have addressed another
    s = Get_USB_QueueStatus();
    ++usbPollCount;
  }
  return s;
}

FT_STATUS Wait_USB_RxUntil(int n, uint64_t deadlineMicros) {
  constexpr uint64_t kStepMicros = 200;
  constexpr uint64_t kPumpMicros = 1000;
  Clock& c = clock();
  FT_STATUS s = Get_USB_QueueStatus();
  uint64_t lastPump = c.monotonicMicros();
  while (s == FT_OK && n > static_cast<int64_t>(usbRxCount)) {
    const uint64_t now = c.monotonicMicros();
    if (now >= deadlineMicros) break;
    if (now - lastPump >= kPumpMicros) {
      const FT_HANDLE mine = usbCurrentHandle;
      pumpMessages();
      usbCurrentHandle = mine;  // a message handled here may have addressed another meter
      lastPump = now;
    }
    c.sleepMicros(std::min(kStepMicros, deadlineMicros - now));
    s = Get_USB_QueueStatus();
  }
  return s;
}

uint32_t Wait_USB_RxCount(int n, int maxPolls) {
  Wait_USB_RxBytes(n, maxPolls);
  return usbRxCount;
}

}  // namespace zerin
