#include "instruments/zybasic.h"

#include <algorithm>
#include <cstdio>

#include "seams/clock.h"
#include "usb/delay.h"
#include "usb/version.h"

namespace zerin {

namespace {
std::string decimal(int v) { return std::to_string(v); }
// Handshakes Init tries before it gives up.
constexpr int kInitAttempts = 3;
}  // namespace

TZYBASIC::TZYBASIC() { usbReportErrors = false; }

TZYBASIC::~TZYBASIC() { CloseHandle(); }

void TZYBASIC::CloseHandle() {
  if (USBHandle == 0) return;
  Select();
  Close_USB_Device();
  USBHandle = 0;
}

int TZYBASIC::Init() {
  if (USBHandle == 0) {
    if (Open_USB_FirstFree(serialNumberUSB, deviceDesc) == 0) USBHandle = usbCurrentHandle;
  }
  usbReportErrors = false;
  if (USBHandle == 0) return -5;
  Select();
  Set_USB_Timeouts(200, 200);
  const bool settle = bridge().needsSettlingPauses();
  if (settle) TickDelay(300);
  int r = Set_USB_LatencyTimer(2);
  if (settle) TickDelay(200);
  // The handshake, on a line drained of whatever the meter left on it; a handshake spoilt by
  // a stray byte or a lost echo is tried again. The result names the last attempt's failure.
  int failure = -3;
  for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
    repliesOutstanding = false;
    DrainUntilQuiet();
    // From the second attempt on, the echo given up before may still come.
    const int h = Handshake(attempt > 0);
    if (h == 1) {
      initDone = true;
      return r;
    }
    failure = h == 0 ? -3 : h;
    ++failedExchanges;
  }
  repliesOutstanding = true;
  return failure;
}

int TZYBASIC::LoadModuleParameters() {
  Select();
  Purge_USB_TX();
  Purge_USB_RX();
  uint8_t firmware = 0;
  const int r = GetSystemStatusByte(0, firmware);
  mfgFWRevision = firmware;
  mfgFW_ID = GetID();
  mfgSerial = EEReadWord(8);
  mfgProductID = EEReadWord(10);
  mfgProductOption = EEReadWord(12);
  parametersLoaded = true;
  return r;
}

// 0x18 -> module id
uint8_t TZYBASIC::GetID() {
  Select();
  return Exchange({cmd::kModuleId.code}, cmd::kModuleId.reply) == 1 ? usbRxBuffer[0] : 0;
}

void TZYBASIC::GetInstrumentInfo(TStringList& sld, TStringList& slp) {
  sld.clear();
  slp.clear();
  const auto add = [&](const char* name, const std::string& value) {
    sld.push_back(name);
    slp.push_back(value);
  };
  add("Application Build: ", GetAppVersion());
  add("ZyBasic Driver Version:", decimal(GetDriverRevision()));
  add("Product ID:", decimal(mfgProductID));
  add("Product Option:", decimal(mfgProductOption));
  add("Firmware ID:", decimal(GetID()));
  uint8_t firmware = 0;
  GetSystemStatusByte(0, firmware);
  add("MainBoard FWare:", decimal(firmware));
}

int TZYBASIC::SentResult() const {
  if (commandSent) return 1;
  return exchangeBridgeStatus != FT_OK ? -exchangeBridgeStatus : 0;
}
// 0x0E code -> 1 byte
int TZYBASIC::GetSystemStatusByte(uint8_t code, uint8_t& data) {
  Select();
  data = Exchange({cmd::kStatus.code, code}, cmd::kStatus.reply) == 1 ? usbRxBuffer[0] : 0;
  return SentResult();
}

// 0x0E code -> 16 bytes
int TZYBASIC::GetSystemStatusByte16(uint8_t code, TData16& data) {
  Select();
  const bool whole =
      Exchange({cmd::kStatus.code, code}, cmd::kStatus16Reply) == cmd::kStatus16Reply;
  for (size_t i = 0; i < data.size(); ++i) data[i] = whole ? usbRxBuffer[i] : 0;
  return SentResult();
}

// 0x0E 0x63 data -> 1 byte
int TZYBASIC::BusXFer(uint8_t dataOut, uint8_t& data) {
  Select();
  data = Exchange({cmd::kStatus.code, cmd::kStatusBus, dataOut}, 1) == 1 ? usbRxBuffer[0] : 0;
  return 1;
}

// 0x0E 0x62 data -> 1 byte
int TZYBASIC::BusXFerBuffer(uint8_t dataOut, uint8_t& data) {
  Select();
  data = Exchange({cmd::kStatus.code, cmd::kStatusBusBuffer, dataOut}, 1) == 1 ? usbRxBuffer[0] : 0;
  return 1;
}

void TZYBASIC::Reset(int mode) {
  Select();
  Write_USB_Byte(cmd::kReset.code);
  Write_USB_Byte(static_cast<uint8_t>(mode));
}

int TZYBASIC::EEPROM_Reset() {
  Select();
  Write_USB_Byte(cmd::kReset.code);
  int r = Write_USB_Byte(cmd::kEepromReset);
  if (mfgFWRevision >= 126) r = Write_USB_Byte(cmd::kEepromReset);
  return r;
}

int TZYBASIC::RemoteMode(int mode) {
  if (!allowRemote) return 1;
  Select();
  Write_USB_Byte(cmd::kRemote.code);
  Write_USB_Byte(static_cast<uint8_t>(mode));
  remote_mode = mode;
  return 1;
}

void TZYBASIC::BackLight(uint8_t state) {
  Select();
  Write_USB_Byte(cmd::kBacklight.code);
  Write_USB_Byte(state);
}

// 0x7E -> busy byte (from firmware 132 on)
uint8_t TZYBASIC::GetBusy() {
  if (mfgFWRevision <= 131) return 0;
  Select();
  return Exchange({cmd::kBusy.code}, cmd::kBusy.reply) == 1 ? usbRxBuffer[0] : 0;
}

int TZYBASIC::WaitReady() {
  int n = 100;
  while (GetBusy() != 0 && n > 0) {
    TickDelay(10);
    --n;
  }
  return n;
}

// data -> data
uint8_t TZYBASIC::DataTest(uint8_t data) {
  Select();
  return Exchange({data}, 1) == 1 ? usbRxBuffer[0] : 0;
}

void TZYBASIC::SetUtilityByte(uint8_t uByte) {
  Select();
  Write_USB_Byte(cmd::kUtility.code);
  Write_USB_Byte(uByte);
}

void TZYBASIC::SetUtilityDataByte(uint8_t uByte, uint8_t dByte) {
  SetUtilityByte(uByte);
  Write_USB_Byte(dByte);
}

void TZYBASIC::SetUtilityDataByte2(uint8_t uByte, uint8_t dByte1, uint8_t dByte2) {
  SetUtilityDataByte(uByte, dByte1);
  Write_USB_Byte(dByte2);
}

void TZYBASIC::SetUtilityDataWord(uint8_t uByte, uint16_t dWord) {
  Select();
  status = Write_USB_Byte(cmd::kUtility.code);
  status = Write_USB_Byte(uByte);
  status = Write_USB_Byte(static_cast<uint8_t>(dWord & 0xFF));
  status = Write_USB_Byte(static_cast<uint8_t>(dWord >> 8));
}

// 0x16 0x02 addr(lo hi) -> lo hi
// 0x16 size addr(lo hi) -> size bytes. True when they came whole; the bytes are in
// usbRxBuffer.
bool TZYBASIC::EERead(uint16_t addr, uint8_t size) {
  Select();
  usbErrorFlag = false;
  return Exchange({cmd::kEepromRead.code, size, static_cast<uint8_t>(addr & 0xFF),
                   static_cast<uint8_t>(addr >> 8)},
                  size) == size;
}

// A word that did not come whole reads as 0; one whose request was not sent as 0xFFFF.
uint16_t TZYBASIC::EEReadWord(uint16_t addr) {
  if (EERead(addr, cmd::kEepromWordSize))
    return static_cast<uint16_t>(usbRxBuffer[0] + 256 * usbRxBuffer[1]);
  return SentResult() == 1 && !usbErrorFlag ? 0 : 0xFFFF;
}

int TZYBASIC::EEReadInteger(uint16_t addr) {
  if (!EERead(addr, cmd::kEepromWordSize)) return SentResult() == 1 ? 0 : -2147483647;
  const int w = usbRxBuffer[0] + 256 * usbRxBuffer[1];
  return w > 32767 ? w - 65536 : w;
}

uint8_t TZYBASIC::EEReadByte(uint16_t addr) {
  return EERead(addr, cmd::kEepromByteSize) ? usbRxBuffer[0] : 0;
}

int TZYBASIC::EEWriteWord(uint16_t addr, uint16_t data) {
  Select();
  if (Write_USB_Byte(cmd::kEepromWrite.code) != 1) return -1;
  Write_USB_Byte(cmd::kEepromWordSize);
  Write_USB_Word(addr);
  Write_USB_Byte(static_cast<uint8_t>(data & 0xFF));
  Write_USB_Byte(static_cast<uint8_t>(data >> 8));
  return 1;
}

int TZYBASIC::EEWriteInteger(uint16_t addr, int data) {
  return EEWriteWord(addr, static_cast<uint16_t>(data & 0xFFFF));
}

int TZYBASIC::EEWriteByte(uint16_t addr, uint8_t data) {
  Select();
  if (Write_USB_Byte(cmd::kEepromWrite.code) != 1) return -1;
  Write_USB_Byte(cmd::kEepromByteSize);
  Write_USB_Word(addr);
  Write_USB_Byte(data);
  return 1;
}

// Blocks of 64: 0x15, then size, address (word) and data as one write.
void TZYBASIC::EEWriteBuffer(uint16_t address, int count, const uint8_t* bytes) {
  if (count < 0) return;
  const int blocks = count / 64 + 1;
  for (int b = 0; b < blocks; ++b) {
    const int size = b < blocks - 1 ? 64 : count - 64 * b;
    Select();
    if (Write_USB_Byte(cmd::kEepromWrite.code) == 1) {
      usbTxBuffer[0] = static_cast<uint8_t>(size);
      usbTxBuffer[1] = static_cast<uint8_t>(address & 0xFF);
      usbTxBuffer[2] = static_cast<uint8_t>(address >> 8);
      for (int k = 0; k < size; ++k) usbTxBuffer[3 + k] = bytes[64 * b + k];
      Write_USB_Buffer(3 + size);
    }
    address = static_cast<uint16_t>(address + 64);
  }
}

// Blocks of 64: 0x16, size, address (word); the reply is size bytes.
void TZYBASIC::EEReadBuffer(uint16_t address, int count, uint8_t* bytes) {
  for (int done = 0; done < count; done += 64) {
    const int size = count - done < 64 ? count - done : 64;
    const bool whole = EERead(static_cast<uint16_t>(address + done), static_cast<uint8_t>(size));
    for (int k = 0; k < size; ++k) bytes[done + k] = whole ? usbRxBuffer[k] : 0;
  }
}

// 0x17 start(lo hi) length(lo hi) -> sum(lo hi); 0 when the sum did not come whole.
void TZYBASIC::EECheckSum(uint16_t startAddr, uint16_t endAddr, uint16_t& chksum) {
  Select();
  const uint16_t length = static_cast<uint16_t>(endAddr - startAddr);
  const bool whole =
      Exchange({cmd::kChecksum.code, static_cast<uint8_t>(startAddr & 0xFF),
                static_cast<uint8_t>(startAddr >> 8), static_cast<uint8_t>(length & 0xFF),
                static_cast<uint8_t>(length >> 8)},
               cmd::kChecksum.reply) == cmd::kChecksum.reply;
  chksum = whole ? static_cast<uint16_t>(usbRxBuffer[0] + 256 * usbRxBuffer[1]) : 0;
}

// Fails unless both the stored and the computed sum arrived whole. A sum of 0 over 1595 bytes
// is an EEPROM that reads back all zeros (a meter always stores its identity there), and
// 0xFFFF an erased one: neither passes, whatever is stored.
bool TZYBASIC::CheckSumTest() {
  const uint16_t stored = EEReadWord(2);
  if (usbErrorFlag || lastReply != Reply::Whole) return false;
  uint16_t sum = 0;
  EECheckSum(4, 1599, sum);
  if (lastReply != Reply::Whole) return false;
  return sum == stored && sum != 0xFFFF && sum != 0;
}

uint16_t TZYBASIC::UpdateCheckSum() {
  uint16_t sum = 0;
  EECheckSum(4, 1599, sum);
  EEWriteWord(2, sum);
  return sum;
}

void TZYBASIC::EEDateWrite(uint16_t addr, uint16_t mm, uint16_t dd, uint16_t yy) {
  EEWriteByte(addr, static_cast<uint8_t>(mm));
  EEWriteByte(static_cast<uint16_t>(addr + 1), static_cast<uint8_t>(dd));
  EEWriteByte(static_cast<uint16_t>(addr + 2), static_cast<uint8_t>(yy));
}

void TZYBASIC::EEDateRead(uint16_t addr, uint16_t& mm, uint16_t& dd, uint16_t& yy) {
  mm = EEReadByte(addr);
  dd = EEReadByte(static_cast<uint16_t>(addr + 1));
  yy = EEReadByte(static_cast<uint16_t>(addr + 2));
}

void TZYBASIC::WriteEEPROM(bool copyFlag) {
  Select();
  if (mfgFWRevision > 131) {
    Write_USB_Byte(cmd::kUtility.code);
    Write_USB_Byte(copyFlag ? cmd::kUtilityStoreCopy : cmd::kUtilityStoreKeep);
  }
  Exchange({cmd::kStore.code}, cmd::kStore.reply, kStoreTimeoutMs);
}

// 0x07 -> one byte, then the raw temperature word. The reply is waited for at most
// kTemperatureTimeoutMs.
int TZYBASIC::ReadTemperature(int& temperature) {
  temperature = 0;
  Select();
  if (Exchange({cmd::kTemperature.code}, cmd::kTemperature.reply, kTemperatureTimeoutMs) ==
          cmd::kTemperature.reply &&
      EchoIs(cmd::kTemperature.code)) {
    temperature = usbRxBuffer[1] + 256 * usbRxBuffer[2];
    return 1;
  }
  if (SentResult() != 1) return SentResult();
  temperature = 1700;
  return -1;
}

void TZYBASIC::ReadValueCh(int /*channel*/, float& value) {
  int raw = 0;
  ReadTemperature(raw);
  value = static_cast<float>(raw);
}

double TZYBASIC::ConvertToCelcius(int tempVal) const {
  return (static_cast<double>(tempVal * 2500) / 4096.0 - 986.0) / 3.55;
}

double TZYBASIC::ConvertToFarenheit(int tempVal) const {
  return ConvertToCelcius(tempVal) * 9.0 / 5.0 + 32.0;
}

int TZYBASIC::SetTempCal(int tempCal) {
  Select();
  Write_USB_Byte(cmd::kTempCal.code);
  if (mfgProductID == 10 || mfgProductID == 11) {
    Write_USB_Byte(tempCal > 0 ? 0 : 1);
    const int magnitude = tempCal < 0 ? -tempCal : tempCal;
    const uint8_t low = static_cast<uint8_t>(magnitude & 0xFF);
    const uint8_t high = static_cast<uint8_t>((magnitude >> 8) & 0xFF);
    Write_USB_Byte(mfgFWRevision < 105 ? high : low);
    Write_USB_Byte(mfgFWRevision < 105 ? low : high);
  } else {
    Write_USB_Int16(tempCal);
  }
  return 0;
}

int TZYBASIC::SetTempMode(uint8_t mode) {
  Select();
  Write_USB_Byte(cmd::kTempMode.code);
  Write_USB_Byte(mode);
  return 1;
}

}  // namespace zerin
