// TUSBOPM: the driver of one multi-channel optical power meter. It holds the meter's identity,
// channel count, wavelength table, calibration points, per-channel corrections and the latest
// reading of every channel, and converts readings into optical power.
//
// Channel count: `numChannels` is what the load found (at most 23). How many channels the meter
// really delivers is presentChannels(): the number of 4-byte records in the channel readout
// reply. Product 445 reports its number of channels, every other product the index of its last
// channel, so a 445 reporting 3 has channels 0..2 and any other meter reporting 3 has 0..3.
// Tables are loaded for the present channels; the others get default calibration rows and a
// copy of channel 0's parameters and readings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

#include "instruments/zybasic.h"

namespace zerin {

constexpr int kMaxChannels = 24;
constexpr int kWaveIndexes = 8;
constexpr int kGains = 8;
constexpr uint8_t kNoGainSent = 99;  // `setGain`: nothing sent since auto-ranging was switched on

// Wavelength in nm per wave index; 0 = no wavelength.
using TWaveTable = std::array<uint16_t, kWaveIndexes>;

struct TCalRecord {
  uint8_t waveIndex = 0;  // informational: set for default records only
  uint16_t adcValue = 0;  // ADC reading that corresponds to -10 dBm ...
  uint8_t gain = 0;       // ... on this gain range
  double refPower = 0.0;  // the user's reference power (dBm)
};

// [wave index][channel]
using TCalTable = std::array<std::array<TCalRecord, kMaxChannels>, kWaveIndexes>;
using TOffsetTable = std::array<int, kGains>;      // ADC offset per gain
using TGainAdjTable = std::array<double, kGains>;  // correction in dB per gain

struct TCHRecord {
  uint16_t adcValue = 0;  // last reading
  uint8_t gain = 0;       // gain of the last reading, 0..7
  uint8_t chStat = 0;     // status of the last reading
  bool active = false;    // the parameters came from the meter
  uint8_t waveIndex = 0;  // current wave index, 0..7
  TOffsetTable offset{};
  TGainAdjTable gainAdj{};
  uint8_t setGain = kNoGainSent;  // last gain sent by SetGain
};

using TCHBuffer = std::array<TCHRecord, kMaxChannels>;

// One bulk block as the caller keeps it (and one record of the bulk file).
using TBuffer = std::array<uint8_t, 5001>;

// Bulk block layout: 50 scans of 24 samples, each sample ADC low, ADC high, gain.
constexpr size_t kBulkScans = 50;
constexpr size_t kBulkSampleBytes = 3;
constexpr size_t kBulkScanBytes = kMaxChannels * kBulkSampleBytes;  // 72
constexpr size_t kBulkBlockBytes = kBulkScans * kBulkScanBytes;     // 3600
constexpr size_t bulkSampleOffset(size_t scan, size_t channel) {
  return kBulkScanBytes * scan + kBulkSampleBytes * channel;
}

// Channel readout record (command 0x22): ADC word (low first), gain, status. Stores the three
// values into `rec`, an ADC above 32000 or a gain above 7 as 1. Returns false when any value is
// out of range (status above 1 included; the status is stored as received).
bool DecodeChannelRecord(const uint8_t* bytes, TCHRecord& rec);

class TUSBOPM;
using TUSBOpmRack = std::array<TUSBOPM*, 16>;

class TUSBOPM : public TZYBASIC {
 public:
  TUSBOPM();
  ~TUSBOPM() override;

  // --- Fields, in declaration order ---
  // The meter's own initialisation flag (the base keeps its handshake flag separately).
  bool initDone = false;
  TWaveTable waveTable{};
  TCalTable calTable{};
  TCHBuffer chBuffer{};
  // Index of the last channel the load found (at most 23); the base class field of the same
  // name is not used by the meter.
  int numChannels = 23;
  int numSRCchannels = 0;
  int numOPMchannels = 0;
  int byteCountGetChannel = 0;
  int autoRangeState = 1;
  int sourceOffset = 0;
  bool demoMode = false;
  int opmMode = 0;
  int opGain = 0;

  // What the last GetChannelBuffer brought: per channel whether its record arrived whole and in
  // range (channels beyond the meter's follow channel 0), and the bridge status of the first
  // transfer that failed during it (FT_OK when none did).
  std::array<bool, kMaxChannels> recordValid{};
  int readoutRecords = 0;  // whole records received
  int readoutBridgeStatus = 0;
  // The last LoadModuleParameters read every word and table it asked for. Until it has, the
  // tables hold nothing the meter said, and no reading of this meter may be converted.
  bool tablesRead = false;

 private:
  // Failed exchanges when the load in progress began (-1: no load in progress).
  int loadStartFailures_ = -1;
  bool loadFailed() const {
    return loadStartFailures_ >= 0 && failedExchanges != loadStartFailures_;
  }

 public:
  // --- Properties ---
  int numCalPoints();  // loads the calibration table first while none is known
  double refPower();   // reference of the active channel at its wave index
  bool relMode() const { return FRelMode; }
  void setRelMode(bool on);
  // The addressed channel: reading yields the low byte of activeChannel; writing also sends
  // the channel to the meter (0x20). Not to be confused with the base placeholders
  // GetChannel/SetChannel.
  uint8_t channel() const { return static_cast<uint8_t>(activeChannel & 0xFF); }
  void setChannel(uint8_t ch);

  // Number of channels the meter delivers (records of the channel readout), 1..24.
  int presentChannels() const;
  // The calibrated logarithmic conversion applies (products 420 and 445, option not 23);
  // otherwise the linear one. Asked for every converted sample: the answer is kept until the
  // identity changes.
  bool calibratedConversion() const {
    if (mfgProductID == pathProduct_ && mfgProductOption == pathOption_) return pathCalibrated_;
    return refreshConversionPath();
  }

  // --- Module and tables ---
  int Init();
  int Reset(int par);
  int LoadModuleParameters();
  uint8_t GetNumChannels();
  void DefaultWaveTable();
  int LoadWaveTable();
  int WriteWaveTable();
  void DefaultCalTable(int index);
  void InsertCalTableRec(int index, uint8_t wi, uint16_t ad, uint8_t theGain);
  void LoadCalTable();
  void WriteCalTable_Channel(uint8_t ch);
  void WriteCalTable();
  void LoadOPMParameters();
  void WriteOPMParameters_Channel(uint8_t ch);
  void WriteOPMParameters();
  int GetModuleFirmware(uint8_t slot);
  void GetInstrumentInfo(TStringList& sld, TStringList& slp);
  void WriteEEPROM();
  void BackLight(uint8_t state);

  // --- Readout and conversion ---
  // The channel readout in one exchange: RequestChannelBuffer then CollectChannelBuffer.
  int GetChannelBuffer();
  // Its halves, for a cycle that asks every meter before it takes any reply (see SendRequest):
  // the request (false when it did not go out), and the reply taken and decoded (1, or -1 as
  // GetChannelBuffer). `withTemperature`: the temperature (0x07) is asked in the same write,
  // right behind the readout; the meter answers both in order, so one round trip serves both.
  // The two replies are then taken as one: neither is decoded unless both came whole and
  // nothing after them.
  bool RequestChannelBuffer(bool withTemperature = false);  // sends on this meter's handle
  int CollectChannelBuffer();
  // The raw temperature the last collected readout brought (asked with it): 1, or -1 when it
  // was not asked or did not come whole (temperature 0 then), as ReadTemperature.
  int CollectedTemperature(int& temperature) const;
  int ReadAnalog(int mode, int& analogPower, int& gain, int& opmModeOut);
  double ConvertPower(int value, int gain);
  void ReadPowerChannel(int ch, double& power);
  int ReadPower(double& power);
  double ConvertToMilliWatt(double dbPower) const;
  int SetReference();
  int Calibrate(int& calPower, int& calGain);

  // --- Settings and temperature ---
  int SetGain(uint8_t gain);
  int SetAutoRange(int state);
  void SetGainThreshold(int lowGain, int highGain);
  int SetWaveIndex(uint8_t waveIndex);
  int SetWavelength(int waveLength);
  int NextWavelength(int& wavelength);
  int GetWaveLength() const;
  void SetWattMode(bool mode);
  void SetTestMode(uint8_t mode);
  int SetTempMode(uint8_t mode);
  int Zero();
  int ReadTemperature(int& temperature);
  double ConvertToCelcius(int tempVal) const;
  double ConvertToFarenheit(int tempVal) const;
  int SetTempCal(int tempCal);
  // Light-source operations of the instrument family; the power meter has no source.
  int LoadSourceTable() { return 1; }
  int SourceAB(int /*source*/) { return 1; }
  int SourceON(int /*source*/, int /*state*/) { return 1; }
  void SetSourcePower(int /*source*/, int /*level*/) {}

  // --- Bulk ---
  // Sends 0x48 0x0A speed to the meter the link addressed last (not necessarily this one).
  void SetSamplingSpeed(uint8_t speed);
  int GetBulk(int nData, TBuffer& buffer);

 private:
  // Power of a reading of channel `ch` (the corrected ADC value on `gain`), calibrated path.
  double convertCalibrated(int ch, int value, int gain);
  // Linear meters; not-a-number without a divisor (gainAdj[0] 0) or calibration record.
  double linearPower(int ch, int v) const;
  // The raw reading v on `gain` with the channel's offset and correction of that gain;
  // not-a-number for a gain outside 0..7. The inline twin is ReadPowerChannel's.
  double correctedPower(int ch, int v, int gain);
  double correctedPowerInline(int ch, int v, int gain);
  bool refreshConversionPath() const;
  // Runs Init when the meter is not initialised yet; returns its result, or 0 when not run.
  int initOnDemand(bool& ran);
  bool activeValid() const { return activeChannel >= 0 && activeChannel < kMaxChannels; }

  // The readout in flight asked for the temperature too; what the last one collected brought.
  bool readoutAsksTemperature_ = false;
  int readoutTemperature_ = -1;  // -1: none

  int FNumCalPoints = 0;
  double FRefPower = 0.0;
  bool FRelMode = false;
  // The calibration error box is shown once per channel and wave index.
  std::array<std::array<bool, kWaveIndexes>, kMaxChannels> calErrorShown_{};
  std::minstd_rand demoRandom_{1};
  // The conversion path of the identity last asked about.
  mutable int pathProduct_ = -1;
  mutable int pathOption_ = -1;
  mutable bool pathCalibrated_ = false;
};

}  // namespace zerin
