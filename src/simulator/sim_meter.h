// The simulated power meter: a state machine with no I/O of its own. Bytes from the host go in
// through write(); the reply bytes come out through read() once the clock has reached the time
// at which the meter would have sent them. Timing, tables and faults are described in
// sim_meter.cpp's header comment.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "seams/clock.h"

namespace zerin::sim {

enum class SignalKind {
  Constant,  // levelDbm, plus noise
  Drift,     // levelDbm + driftDbPerSecond * t, plus noise
  Sine,      // levelDbm + amplitudeDb * sin(2 pi t / periodSeconds), plus noise
  Square,    // highDbm for dutyCycle of each period, lowDbm for the rest (scope trigger tests)
  Dark,      // a covered detector: a few ADC counts on the most sensitive range
  Absent,    // nothing fitted on this channel: ADC 0 on gain 0
};

struct Signal {
  SignalKind kind = SignalKind::Constant;
  double levelDbm = -20.0;
  double noiseDb = 0.0;  // peak deviation of uniform noise, in dB
  double driftDbPerSecond = 0.0;
  double amplitudeDb = 0.0;
  double periodSeconds = 1.0;
  double highDbm = -5.0;
  double lowDbm = -40.0;
  double dutyCycle = 0.5;
};

// Per-channel correction parameters as the meter stores them (command 0x28/0x29).
struct ChannelParameters {
  uint8_t waveIndex = 0;
  std::array<int16_t, 8> offset{};        // ADC offset per gain
  std::array<int16_t, 8> gainAdjCenti{};  // correction per gain in hundredths of a dB
};

// Calibration point of a channel at a wave index (command 0x26/0x27): the ADC value and gain
// that correspond to -10 dBm.
struct CalPoint {
  uint16_t adcValue = 6000;
  uint8_t gain = 2;
};

struct MeterConfig {
  std::string description = "Elmar";  // bridge description (USB product string)
  std::string serialNumber = "ZR000001";
  uint8_t moduleId = 12;             // answer to GetID (0x18)
  uint8_t mainBoardFirmware = 110;   // system status byte 0
  uint16_t firmware = 110;           // EEPROM word 0
  uint16_t productId = 420;          // EEPROM word 10
  uint16_t productOption = 0;        // EEPROM word 12
  uint16_t mfgSerial = 1001;         // EEPROM word 8
  uint16_t numCalPoints = 5;         // EEPROM word 14
  int channels = 24;                 // physical channels 1..24
  // Answer to status code 2. -1 = the product's own rule (see sim_meter.cpp).
  int reportedChannelCount = -1;
  bool erasedEeprom = false;         // every EEPROM byte 0xFF
  std::array<uint16_t, 8> waveTable{850, 980, 1300, 1310, 1480, 1550, 1625, 0};
  // calPoints[waveIndex][channel]; parameters[channel]. Filled with plausible values by
  // the constructor when left empty.
  std::vector<std::array<CalPoint, 24>> calPoints;
  std::vector<ChannelParameters> parameters;
  std::array<Signal, 24> signals{};
  std::array<uint8_t, 12> moduleFirmware{};  // per slot of two channels; 0 = derive (0x37 = none)
  uint16_t temperatureRaw = 1760;            // about 25 degrees C
  uint32_t noiseKey = 1;                     // start value of the meter's random generator
  // Scans per second of bulk sampling for speed codes 0..9 (0 = off).
  std::array<double, 10> bulkRate{0, 200, 250, 333, 500, 1000, 1250, 1666, 2000, 2500};
};

// Switches tests set to make the meter misbehave. Commands = command codes the fault applies
// to; empty = every command with a reply.
struct Faults {
  bool noReply = false;         // the meter swallows replies
  int shortReplyBytes = -1;     // >= 0: replies are cut to this many bytes
  uint32_t lateReplyMs = 0;     // replies leave this much later than normal
  bool wrongBytes = false;      // replies keep their length but carry garbage
  bool wrongHandshake = false;  // 0x82 is answered with 0x83
  std::set<int> outOfRangeChannels;  // channel records with ADC 32001, gain 9 and status 2
  std::set<uint8_t> commands;
  int busyPolls = 0;  // 0x7E answers busy this many times
};

class SimMeter {
 public:
  explicit SimMeter(MeterConfig config, Clock* clock = nullptr);

  // Host to meter: one bridge write.
  void write(const uint8_t* data, size_t n);
  // Reply bytes the host can read now.
  size_t available();
  // Takes up to n ready reply bytes.
  size_t read(uint8_t* data, size_t n);
  // Drops every reply byte, ready or not (bridge receive purge).
  void purgeReplies();
  // Drops a half-received command (bridge transmit purge).
  void purgeCommands();

  const MeterConfig& config() const { return config_; }
  Faults faults;

  // What the host sent: every byte, and every bridge write as one chunk.
  std::vector<uint8_t> received;
  std::vector<std::vector<uint8_t>> writes;
  void clearLog() {
    received.clear();
    writes.clear();
  }

  // Meter state, for tests and the probe.
  std::array<uint8_t, 1600>& eeprom() { return eeprom_; }
  uint16_t eepromChecksum() const;  // sum of the 1595 bytes from address 4
  int activeChannel() const { return activeChannel_; }
  int gain(int channel) const { return gain_[channel]; }
  bool autoRange() const { return autoRange_; }
  int waveIndex(int channel) const { return waveIndex_[channel]; }
  int displayMode() const { return displayMode_; }
  int samplingSpeed() const { return speed_; }
  bool remote() const { return remote_; }
  int backlight() const { return backlight_; }
  int zeroCount() const { return zeroCount_; }
  int storeCount() const { return storeCount_; }
  void setSignal(int channel, const Signal& s) { config_.signals[channel] = s; }
  // Modelled power of a channel now (dBm), before the ADC.
  double modelledPower(int channel);
  // The reading the meter would report now: ADC value and gain.
  void reading(int channel, uint16_t& adc, uint8_t& gain);

 private:
  struct Pending;
  void execute();
  size_t argumentCount(uint8_t code) const;
  void reply(const std::vector<uint8_t>& bytes, uint64_t delayMicros = 0);
  void startBulkBlock();
  void refill();
  uint16_t word(size_t at) const { return uint16_t(args_[at] | (args_[at + 1] << 8)); }

  MeterConfig config_;
  Clock* clock_;
  std::array<uint8_t, 1600> eeprom_{};
  std::array<int, 24> gain_{};
  std::array<int, 24> waveIndex_{};
  bool autoRange_ = true;
  int activeChannel_ = 0;
  int displayMode_ = 0;
  int speed_ = 0;
  bool remote_ = false;
  int backlight_ = 1;
  int zeroCount_ = 0;
  int storeCount_ = 0;
  int testMode_ = 0;
  int tempMode_ = 0;
  int16_t tempCal_ = 0;
  std::vector<uint8_t> args_;
  int command_ = -1;
  // Reply bytes with the monotonic time (us) at which each becomes readable.
  std::deque<std::pair<uint64_t, uint8_t>> out_;
  // Bulk sampling: scans taken since the speed was set, and the next scan to send.
  uint64_t bulkStart_ = 0;
  uint64_t bulkSent_ = 0;
  std::mt19937 random_;
  uint64_t createdAt_ = 0;
};

}  // namespace zerin::sim
