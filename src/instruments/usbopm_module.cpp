// The power meter module: creation, initialisation, the load of identity, channel count and
// tables, the default tables, the write-backs and the information lines.
#include <algorithm>
#include <cmath>
#include <string>

#include "instruments/usbopm.h"
#include "instruments/usbopm_products.h"
#include "seams/clock.h"

namespace zerin {

namespace {
std::string decimal(int v) { return std::to_string(v); }

// 0x29 carries the correction per gain in hundredths of a dB: the value in thousandths (taken to
// the nearest whole thousandth, so that a correction loaded from the meter goes back unchanged)
// divided by 10 toward zero.
int16_t gainAdjWord(double gainAdj) {
  const long thousandths = std::lround(gainAdj * 1000.0);
  return static_cast<int16_t>(thousandths / 10);
}
}  // namespace

TUSBOPM::TUSBOPM() {
  activeChannel = 0;
  allowRemote = false;
  parametersLoaded = false;
  numChannels = 23;
  numSRCchannels = 0;
  numOPMchannels = 0;
  autoRangeState = 1;
  usbReportErrors = false;
}

TUSBOPM::~TUSBOPM() { CloseHandle(); }

int TUSBOPM::presentChannels() const {
  const int n = byteCountGetChannel > 0 ? byteCountGetChannel / 4 : numChannels + 1;
  return std::clamp(n, 1, kMaxChannels);
}

bool TUSBOPM::refreshConversionPath() const {
  pathProduct_ = mfgProductID;
  pathOption_ = mfgProductOption;
  pathCalibrated_ =
      opm::productRule(mfgProductID).calibrated && mfgProductOption != opm::kLinearOption;
  return pathCalibrated_;
}

int TUSBOPM::Init() {
  const int r = TZYBASIC::Init();
  initDone = true;
  DefaultWaveTable();
  FNumCalPoints = 0;
  return r;
}

int TUSBOPM::Reset(int par) {
  Select();
  Write_USB_Byte(cmd::kReset.code);
  return Write_USB_Byte(static_cast<uint8_t>(par));
}

// 1 when every exchange of the load came back whole, -1 otherwise (tablesRead tells the same).
int TUSBOPM::LoadModuleParameters() {
  const int failedBefore = failedExchanges;
  loadStartFailures_ = failedBefore;
  tablesRead = false;
  FNumCalPoints = 0;  // the calibration table is read again too
  Select();
  Purge_USB_TX();
  Purge_USB_RX();
  checkSumError = !CheckSumTest();
  parametersLoaded = true;
  mfgFWRevision = EEReadWord(0);
  if (mfgFWRevision >= opm::kRemoteFromFirmware) allowRemote = true;
  status = RemoteMode(1);
  mfgSerial = EEReadWord(8);
  mfgProductID = EEReadWord(10);
  const opm::ProductRule& rule = opm::productRule(mfgProductID);
  if (rule.allowsRemote) allowRemote = true;
  mfgProductOption = EEReadWord(12);

  // Channels the meter delivers: its count, or its last index + 1.
  int delivered = 0;
  if (rule.asksChannelCount && mfgFWRevision > rule.countFromFirmware) {
    const int reported = GetNumChannels();
    numChannels = std::min(reported, kMaxChannels - 1);
    delivered = rule.countNamesChannels ? reported : reported + 1;
  } else {
    numChannels = kMaxChannels - 1;
    delivered = rule.countNamesChannels ? numChannels : numChannels + 1;
  }
  byteCountGetChannel = 4 * std::clamp(delivered, 1, kMaxChannels);

  if (!loadFailed()) FNumCalPoints = numCalPoints();
  if (rule.selectsChannel0) setChannel(0);
  if (!loadFailed()) LoadWaveTable();
  if (!loadFailed()) LoadOPMParameters();
  loadStartFailures_ = -1;
  tablesRead = failedExchanges == failedBefore;
  return tablesRead ? 1 : -1;
}

uint8_t TUSBOPM::GetNumChannels() {
  if (demoMode) return 23;
  uint8_t n = 0;
  GetSystemStatusByte(2, n);
  return n;
}

void TUSBOPM::DefaultWaveTable() { waveTable = {850, 980, 1300, 1310, 1480, 1550, 1625, 1700}; }

// 0x24 -> 8 words
int TUSBOPM::LoadWaveTable() {
  Select();
  const int r = Exchange({cmd::kReadWaveTable.code}, cmd::kReadWaveTable.reply);
  for (int i = 0; i < kWaveIndexes; ++i)
    waveTable[i] =
        r > 0 ? static_cast<uint16_t>(usbRxBuffer[2 * i] | usbRxBuffer[2 * i + 1] << 8) : 0;
  FNumCalPoints = std::min<int>(EEReadWord(14), kWaveIndexes - 1);
  return r;
}

// 0x25, 8 words
int TUSBOPM::WriteWaveTable() {
  Select();
  int r = Write_USB_Byte(cmd::kWriteWaveTable.code);
  for (uint16_t w : waveTable) r = Write_USB_Word(w);
  return r;
}

void TUSBOPM::DefaultCalTable(int index) {
  const opm::DefaultCalVariant& v = opm::defaultCalVariant(index);
  for (int row = 0; row < v.rows; ++row) {
    InsertCalTableRec(row, static_cast<uint8_t>(row), v.row[row].adcValue, opm::kDefaultCalGain);
    waveTable[row] = v.row[row].wavelength;
  }
}

void TUSBOPM::InsertCalTableRec(int index, uint8_t wi, uint16_t ad, uint8_t theGain) {
  if (index < 0 || index >= kWaveIndexes || !activeValid()) return;
  TCalRecord& rec = calTable[index][activeChannel];
  rec.waveIndex = wi;
  rec.adcValue = ad;
  rec.gain = theGain;
}

// 0x26 channel -> 8 x (word, byte)
void TUSBOPM::LoadCalTable() {
  const int present = presentChannels();
  for (int c = 0; c < present && !loadFailed(); ++c) {
    Select();
    const bool whole = Exchange({cmd::kReadCalPoints.code, static_cast<uint8_t>(c)},
                                cmd::kReadCalPoints.reply) > 0;
    for (int i = 0; i < kWaveIndexes; ++i) {
      const uint8_t* b = &usbRxBuffer[3 * i];
      calTable[i][c].adcValue = whole ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
      calTable[i][c].gain = whole ? b[2] : 0;
    }
  }
  if (present < kMaxChannels) {
    // The default rows carry wavelengths of their own; the meter's table stays as it is.
    const TWaveTable kept = waveTable;
    for (int c = present; c < kMaxChannels; ++c) {
      activeChannel = c;
      DefaultCalTable(c);
    }
    waveTable = kept;
  }
}

int TUSBOPM::numCalPoints() {
  if (FNumCalPoints == 0) LoadCalTable();
  return FNumCalPoints;
}

// 0x27 channel, 8 x (word, byte)
void TUSBOPM::WriteCalTable_Channel(uint8_t ch) {
  if (ch >= kMaxChannels) return;
  Select();
  Write_USB_Byte(cmd::kWriteCalPoints.code);
  Write_USB_Byte(ch);
  for (int i = 0; i < kWaveIndexes; ++i) {
    Write_USB_Word(calTable[i][ch].adcValue);
    Write_USB_Byte(calTable[i][ch].gain);
  }
}

void TUSBOPM::WriteCalTable() {
  for (int c = 0; c < presentChannels(); ++c) WriteCalTable_Channel(static_cast<uint8_t>(c));
}

// 0x28 channel -> wave index byte, then 8 x (offset word, correction word in 1/100 dB)
void TUSBOPM::LoadOPMParameters() {
  const int present = presentChannels();
  for (int c = 0; c < present && !loadFailed(); ++c) {
    TCHRecord& rec = chBuffer[c];
    Select();
    const bool whole = Exchange({cmd::kReadParameters.code, static_cast<uint8_t>(c)},
                                cmd::kReadParameters.reply) > 0;
    const auto word = [&](int at) {
      return whole ? static_cast<int16_t>(usbRxBuffer[at] | usbRxBuffer[at + 1] << 8) : 0;
    };
    rec.waveIndex = whole ? usbRxBuffer[0] & 7 : 0;
    rec.active = true;
    for (int g = 0; g < kGains; ++g) {
      rec.offset[g] = word(1 + 4 * g);
      rec.gainAdj[g] = word(3 + 4 * g) * 10 / 1000.0;
    }
  }
  for (int c = present; c < kMaxChannels; ++c) {
    chBuffer[c].waveIndex = chBuffer[0].waveIndex;
    chBuffer[c].active = false;
    chBuffer[c].offset = chBuffer[0].offset;
    chBuffer[c].gainAdj = chBuffer[0].gainAdj;
  }
}

// 0x29 channel, wave index, 8 x (offset word, correction word in 1/100 dB)
void TUSBOPM::WriteOPMParameters_Channel(uint8_t ch) {
  if (ch >= kMaxChannels) return;
  const TCHRecord& rec = chBuffer[ch];
  Select();
  Write_USB_Byte(cmd::kWriteParameters.code);
  Write_USB_Byte(ch);
  Write_USB_Byte(rec.waveIndex);
  for (int g = 0; g < kGains; ++g) {
    Write_USB_Int16(rec.offset[g]);
    Write_USB_Int16(gainAdjWord(rec.gainAdj[g]));
  }
}

void TUSBOPM::WriteOPMParameters() {
  for (int c = 0; c < presentChannels(); ++c) WriteOPMParameters_Channel(static_cast<uint8_t>(c));
}

// 0x0E 0x06 slot -> firmware byte (0x37 = no module). Goes to the link's current handle.
int TUSBOPM::GetModuleFirmware(uint8_t slot) {
  return Exchange({cmd::kStatus.code, cmd::kStatusModule, slot}, 1) == 1 ? usbRxBuffer[0] : 0;
}

void TUSBOPM::GetInstrumentInfo(TStringList& sld, TStringList& slp) {
  TZYBASIC::GetInstrumentInfo(sld, slp);
  const auto add = [&](const std::string& name, const std::string& value) {
    sld.push_back(name);
    slp.push_back(value);
  };
  add("Elmar Driver Version:", decimal(GetDriverRevision()));
  add("Channel count:", decimal(numChannels));
  add("OPM Channel count:", decimal(numOPMchannels));
  Select();  // the handle the base lines used
  for (int slot = 0; slot <= numChannels / 2; ++slot) {
    const int fw = GetModuleFirmware(static_cast<uint8_t>(slot));
    if (fw == cmd::kNoModule) continue;
    add("Module " + decimal(slot + 1) + ":", decimal(fw));
  }
}

// 0x1A -> one byte when stored (waited for at most kStoreTimeoutMs); then the date stamp at
// EEPROM address 4.
void TUSBOPM::WriteEEPROM() {
  Select();
  Exchange({cmd::kStore.code}, cmd::kStore.reply, kStoreTimeoutMs);
  const LocalDateTime today = clock().localNow();
  EEDateWrite(4, static_cast<uint16_t>(today.month), static_cast<uint16_t>(today.day),
              static_cast<uint16_t>(today.year - 2000));
}

void TUSBOPM::BackLight(uint8_t state) {
  Select();
  Write_USB_Byte(cmd::kBacklight.code);
  Write_USB_Byte(state);
}

}  // namespace zerin
