// TZYBASIC: the base driver of the maker's instruments. It owns one bridge handle, opens and
// initialises the instrument behind it and implements the commands the whole family
// understands. Every command first installs this object's handle as the link's current one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "usb/link.h"

namespace zerin {

using TData16 = std::array<uint8_t, 16>;
using TStringList = std::vector<std::string>;

class TZYBASIC {
 public:
  TZYBASIC();
  virtual ~TZYBASIC();
  TZYBASIC(const TZYBASIC&) = delete;
  TZYBASIC& operator=(const TZYBASIC&) = delete;

  // Fields, in declaration order.
  int device = 0;
  bool initDone = false;
  std::string filename;
  bool debug = false;
  int deviceIndex = 0;
  FT_HANDLE USBHandle = 0;
  std::string serialNumberUSB;
  std::string deviceDesc;
  int mfgFWRevision = 0;
  int mfgFW_ID = 0;
  int mfgSerial = 0;
  int mfgProductID = 0;
  int mfgProductOption = 0;
  bool checkSumError = false;
  std::string deviceString = "ZYBASIC";
  int moduleType = 0;
  bool abort = false;
  bool parametersLoaded = false;
  uint8_t cmdCode = 0;
  uint8_t numChannels = 1;
  int activeChannel = 0;
  int status = 0;
  uint8_t referenceMode = 0;
  bool allowRemote = true;
  int remote_mode = 0;

  virtual int GetChannel() { return 0; }
  virtual void SetChannel() {}

  // Installs this object's handle as the link's current handle.
  void Select() const { usbCurrentHandle = USBHandle; }

  int Init();
  int LoadModuleParameters();
  int GetDriverRevision() const { return 102; }
  uint8_t GetID();
  void GetInstrumentInfo(TStringList& sld, TStringList& slp);

  int GetSystemStatusByte(uint8_t code, uint8_t& data);
  int GetSystemStatusByte16(uint8_t code, TData16& data);
  int BusXFer(uint8_t dataOut, uint8_t& data);
  int BusXFerBuffer(uint8_t dataOut, uint8_t& data);
  void Reset(int mode);
  int EEPROM_Reset();
  int RemoteMode(int mode);
  void BackLight(uint8_t state);
  uint8_t GetBusy();
  int WaitReady();
  uint8_t DataTest(uint8_t data);
  void SetUtilityByte(uint8_t uByte);
  void SetUtilityDataByte(uint8_t uByte, uint8_t dByte);
  void SetUtilityDataByte2(uint8_t uByte, uint8_t dByte1, uint8_t dByte2);
  void SetUtilityDataWord(uint8_t uByte, uint16_t dWord);

  uint16_t EEReadWord(uint16_t addr);
  int EEReadInteger(uint16_t addr);
  uint8_t EEReadByte(uint16_t addr);
  int EEWriteWord(uint16_t addr, uint16_t data);
  int EEWriteInteger(uint16_t addr, int data);
  int EEWriteByte(uint16_t addr, uint8_t data);
  void EEWriteBuffer(uint16_t address, int count, const uint8_t* bytes);
  // Reads count bytes in blocks of at most 64 (0x16 with the block size), mirroring
  // EEWriteBuffer. Bytes that do not arrive read as 0.
  void EEReadBuffer(uint16_t address, int count, uint8_t* bytes);
  void EECheckSum(uint16_t startAddr, uint16_t endAddr, uint16_t& chksum);
  bool CheckSumTest();
  uint16_t UpdateCheckSum();
  void EEDateWrite(uint16_t addr, uint16_t mm, uint16_t dd, uint16_t yy);
  void EEDateRead(uint16_t addr, uint16_t& mm, uint16_t& dd, uint16_t& yy);
  void WriteEEPROM(bool copyFlag);

  int ReadTemperature(int& temperature);
  void ReadValueCh(int channel, float& value);
  double ConvertToCelcius(int tempVal) const;
  double ConvertToFarenheit(int tempVal) const;
  int SetTempCal(int tempCal);
  int SetTempMode(uint8_t mode);

 protected:
  // Closes the handle once when one is held.
  void CloseHandle();
};

}  // namespace zerin
