// The simulated power meter: a state machine with no I/O of its own. Bytes from the host go in
// through write(); the reply bytes come out through read() once the clock has reached the time
// at which the meter would have sent them. Timing, tables and faults are described in
// sim_meter.cpp's header comment.
//
// Channel count (system status code 2): with reportedChannelCount -1, a 445 answers the NUMBER
// of its channels and every other product the index of its LAST channel (channels - 1). The
// host's reply length for the channel buffer (numChannels x 4 bytes for a 445, (numChannels + 1)
// x 4 for the others) then equals the channels x 4 bytes the meter sends for 0x22.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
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

// A scripted drop (or, with a positive depth, a rise) of a channel's light: from atSeconds after
// the meter was made, for lengthSeconds.
struct Drop {
  double atSeconds = 0;
  double lengthSeconds = 0;
  double depthDb = 0;
};

// t is the time since the meter was made, in seconds. For products on the linear conversion
// the "dBm" levels are simply the value the host's linear formula gives back.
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
  // The wavelength of the light, as a wave index of the meter's table; -1 = the channel's wave
  // index when the meter was made. The light and the gain set the ADC value; the wave index the
  // host selects changes only the calibration applied to it, as on a real meter.
  int waveIndex = -1;
  // Drops played on top of the signal (a test of transients).
  std::vector<Drop> drops = {};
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
  uint8_t moduleId = 12;            // answer to GetID (0x18)
  uint8_t mainBoardFirmware = 110;  // system status byte 0
  uint16_t firmware = 110;          // EEPROM word 0
  uint16_t productId = 420;         // EEPROM word 10
  uint16_t productOption = 0;       // EEPROM word 12
  uint16_t mfgSerial = 1001;        // EEPROM word 8
  uint16_t numCalPoints = 5;        // EEPROM word 14
  int channels = 24;                // physical channels 1..24
  // Answer to status code 2. -1 = the product's own rule (see above).
  int reportedChannelCount = -1;
  bool erasedEeprom = false;  // every EEPROM byte 0xFF
  // Time from a command's last byte to its reply (store and bulk have their own timing).
  uint32_t replyDelayMicros = 0;
  // The serial line between the meter and its USB bridge: 10 bits a byte at this rate (0 = no
  // line time). The bridge passes bytes to the host in USB packets of 62 payload bytes: a
  // packet leaves when it is full or latencyMs after its first byte (the bridge's latency
  // timer; the host sets it, see setLatencyTimer).
  uint32_t lineBaud = 921600;
  uint32_t latencyMs = 2;
  std::array<uint16_t, 8> waveTable{850, 980, 1300, 1310, 1480, 1550, 1625, 0};
  // calPoints[waveIndex][channel]; parameters[channel]. Filled with plausible values by
  // the constructor when left empty (or short). The meter's config() shows the tables in force.
  std::vector<std::array<CalPoint, 24>> calPoints;
  std::vector<ChannelParameters> parameters;
  std::array<Signal, 24> channelSignals{};
  std::array<uint8_t, 12> moduleFirmware{};  // per slot of two channels; 0 = derive (0x37 = none)
  uint16_t temperatureRaw = 1760;            // about 25 degrees C
  uint32_t noiseKey = 1;                     // start value of the meter's random generator
  // A drift of the meter's source, common to every channel (dB per second since it was made).
  double sourceDriftDbPerSecond = 0;
  // Scans per second of bulk sampling for speed codes 0..9 (0 = off).
  std::array<double, 10> bulkRate{0, 200, 250, 333, 500, 1000, 1250, 1666, 2000, 2500};
};

// Switches tests set to make the meter misbehave. Commands = command codes the fault applies
// to; empty = every command with a reply.
struct Faults {
  bool noReply = false;              // the meter swallows replies
  int shortReplyBytes = -1;          // >= 0: replies are cut to this many bytes
  uint32_t lateReplyMs = 0;          // replies leave this much later than normal
  bool wrongBytes = false;           // replies keep their length but every byte is wrong
  bool wrongHandshake = false;       // 0x82 is answered with 0x83
  std::set<int> outOfRangeChannels;  // 0x22 records with ADC 32001, gain 9 and status 2
  std::set<uint8_t> commands;
  int busyPolls = 0;  // 0x7E answers busy this many times
  // A reply pauses for pauseMs after its first pauseAfterBytes bytes (-1 = no pause).
  int pauseAfterBytes = -1;
  uint32_t pauseMs = 0;
  // >= 0: replies are released this long after the host's read time-out has passed.
  int afterHostTimeoutMs = -1;
};

// One way an exchange fails, for a planned fault (see PlannedFault).
enum class FaultKind {
  NoReply,      // the reply never comes
  Cut,          // only the first half of the reply comes
  WrongEcho,    // the echo byte of a reply that carries one (0x03, 0x07, 0x82) is wrong
  WrongLength,  // one byte more than the reply's length
  BytesBefore,  // stray bytes arrive before the reply
  Late,         // the reply comes 30 ms after the host's read time-out
  BridgeGone,   // the bridge vanishes instead of replying (the sim bridge plugs it back later)
  Babble,       // from this exchange on the meter sends bytes nobody asked for, without end
};

// The k-th exchange of a meter (1 = the first command with a reply since the meter was made)
// fails in the given way.
struct PlannedFault {
  int exchange = 0;
  FaultKind kind = FaultKind::NoReply;
};

// A planned fault of a meter of the simulated rack (its device index).
struct RackFault {
  int meter = 0;
  PlannedFault fault;
};

// Parses "meter=1,exchange=37,kind=cut" and several of them separated by ';'. Kinds: none, cut,
// wrong-echo, wrong-length, bytes-before, late, gone, babble. False with `error` set otherwise.
bool parseRackFaults(const std::string& text, std::vector<RackFault>& faults, std::string& error);
const char* faultKindName(FaultKind kind);

// What a bridge line looks like: the kinds of timing tests run the driver against.
enum class LineMode {
  Healthy,            // default line
  SlowLine,           // 115 200 baud
  SlowPackets,        // latency timer 16 ms (the bridge's own default)
  PauseInside,        // a pause after the first byte of each reply, within the time-out
  PauseAtPacketEdge,  // the same after the first USB packet (62 bytes)
  PauseBeyond,        // a pause after the first byte of each reply, beyond the time-out
  AfterTimeout,       // each reply released after the host gave up
  Silent,             // no reply
  Short,              // replies cut short
  Late,               // replies late by more than the time-out
  Garbage,            // every byte wrong
};

class SimMeter {
 public:
  // `clock` = nullptr: the clock in force (zerin::clock()) at each use.
  explicit SimMeter(MeterConfig config, Clock* clock = nullptr);

  // Host to meter: one bridge write.
  void write(const uint8_t* data, size_t n);
  // Reply bytes the host can read now.
  size_t available();
  // Takes up to n ready reply bytes.
  size_t read(uint8_t* data, size_t n);
  // Bridge receive purge: drops the reply bytes that reached the host side. Bytes still on the
  // line or in the bridge arrive later, as from a real bridge.
  void purgeReplies();
  // Drops a half-received command (bridge transmit purge).
  void purgeCommands();

  // Identity, signals and the tables in force (wave table, calibration points, parameters).
  const MeterConfig& config() const { return config_; }
  Faults faults;

  // Planned faults: each fails one exchange of this meter. `exchanges()` counts the exchanges
  // so far; `fired` lists the planned faults that took effect (a wrong echo needs a reply with
  // an echo byte, so it takes effect only on those).
  std::vector<PlannedFault> plan;
  std::vector<PlannedFault> fired;
  int exchanges() const { return exchanges_; }
  bool babbling() const { return babbling_; }
  // True once when a planned fault made the bridge vanish (the sim bridge takes it).
  bool takeBridgeGone() { return std::exchange(bridgeGone_, false); }

  // What the host sent, for tests: every byte and every bridge write as one chunk. Off unless
  // a test switches it on; then bounded: past `bytes` bytes (or as many writes) the older
  // half is dropped.
  std::vector<uint8_t> received;
  std::vector<std::vector<uint8_t>> writes;
  void keepLog(size_t bytes) { logLimit_ = bytes; }
  void clearLog() {
    received.clear();
    writes.clear();
  }

  // The bridge side: its latency timer and the host's read time-out.
  void setLatencyTimer(uint32_t ms) { config_.latencyMs = ms; }
  void setHostTimeout(uint32_t ms) { hostTimeoutMs_ = ms; }
  void setLineBaud(uint32_t baud) { config_.lineBaud = baud; }
  void setTemperatureRaw(uint16_t raw) { config_.temperatureRaw = raw; }
  // Bytes on the line or in the bridge, not yet at the host.
  size_t inFlight() const { return line_.size(); }
  // Switches a line mode on (faults and line settings), for the commands in `commands` (all
  // with a reply when empty).
  void setLineMode(LineMode mode, std::set<uint8_t> commands = {});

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
  int testMode() const { return testMode_; }
  int tempMode() const { return tempMode_; }
  int tempCal() const { return tempCal_; }
  // Scans sampled and waiting in the bulk buffer, and scans the full buffer dropped so far.
  size_t bulkBuffered();
  uint64_t bulkLost() const { return bulkLost_; }
  void setSignal(int channel, const Signal& s);
  // Modelled power of a channel now (dBm), before the ADC; -infinity for Dark and Absent.
  double modelledPower(int channel);
  // The reading the meter would report now: ADC value and gain.
  void reading(int channel, uint16_t& adc, uint8_t& gain);

 private:
  using Scan = std::array<uint8_t, 72>;
  struct Command;
  static const Command* lookup(uint8_t code);

  // Planned faults: the fault of the exchange that is starting, if any.
  const PlannedFault* nextExchange();
  void babble(uint64_t t);

  // Parsing and replies.
  size_t argumentCount() const;
  void execute();
  bool faultApplies(uint8_t code) const;
  void reply(const std::vector<uint8_t>& bytes);
  void replyAfter(uint64_t delayMicros, const std::vector<uint8_t>& bytes);
  uint8_t spoil(uint8_t b);
  void push(uint64_t at, uint8_t b);
  void moveToHost(uint64_t t);
  void log(const uint8_t* data, size_t n);

  // Time.
  Clock& clockNow() const;
  uint64_t now();

  // Readings.
  bool linearPath() const;
  uint16_t productId() const;
  double powerAt(int channel, uint64_t at);
  void readingAt(int channel, uint64_t at, uint16_t& adc, uint8_t& gain);
  long adcFor(int channel, double power, int gain) const;

  // Bulk sampling.
  uint64_t scanTime(uint64_t k) const;
  void advance();
  void sampleScan(uint64_t at, Scan& scan);
  void sendScan(const Scan& scan, uint64_t at);
  void setSpeed(uint8_t code);
  int reportedChannels() const;
  uint8_t moduleFirmware(int slot) const;
  bool tempCalHasSign() const;

  // EEPROM and tables.
  void fillTables();
  void writeTablesToEeprom();
  void eepromWord(size_t at, uint16_t w);

  // Command handlers, one per command code.
  void cmdReset();
  void cmdDisplayMode();
  void cmdBulk();
  void cmdSingleReading();
  void cmdTemperature();
  void cmdTestMode();
  void cmdGain();
  void cmdAutoRange();
  void cmdStatus();
  void cmdZero();
  void cmdGainThreshold();
  void cmdEepromWrite();
  void cmdEepromRead();
  void cmdChecksum();
  void cmdModuleId();
  void cmdTempCal();
  void cmdStore();
  void cmdTempMode();
  void cmdChannel();
  void cmdWaveIndex();
  void cmdChannelBuffer();
  void cmdReadWaveTable();
  void cmdWriteWaveTable();
  void cmdReadCalPoints();
  void cmdWriteCalPoints();
  void cmdReadParameters();
  void cmdWriteParameters();
  void cmdBacklight();
  void cmdRemote();
  void cmdUtility();
  void cmdBusy();
  void cmdHandshake();
  void cmdEcho();

  uint16_t word(size_t at) const { return uint16_t(args_[at] | (args_[at + 1] << 8)); }

  MeterConfig config_;
  Clock* clock_;
  Clock* origin_ = nullptr;  // the clock createdAt_ was taken from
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
  int tempCal_ = 0;
  std::array<uint16_t, 2> gainThreshold_{};
  std::vector<uint8_t> args_;
  int command_ = -1;
  // Reply bytes on the line or in the bridge, with the time (us) each reaches the bridge, and
  // the bytes at the host side.
  std::deque<std::pair<uint64_t, uint8_t>> line_;
  std::deque<uint8_t> host_;
  uint64_t lineFree_ = 0;  // when the line can take the next byte
  uint32_t hostTimeoutMs_ = 200;
  size_t logLimit_ = 0;
  std::array<int, 24> lightWave_{};
  // Bulk sampling: scan k is taken at scanTime(k); nextScan_ is the next one to take.
  double rate_ = 0;
  uint64_t samplingStart_ = 0;
  uint64_t nextScan_ = 0;
  std::deque<Scan> fifo_;
  // The block in progress: scans still owed, bytes it may still carry, how they are spoilt.
  uint64_t blockOwed_ = 0;
  uint64_t blockBytesLeft_ = 0;
  uint64_t blockDelay_ = 0;
  bool blockGarbage_ = false;
  uint64_t bulkLost_ = 0;
  int exchanges_ = 0;
  bool bridgeGone_ = false;
  bool babbling_ = false;
  uint64_t babbleNext_ = 0;  // when the next stray byte leaves
  std::mt19937 random_;
  uint64_t createdAt_ = 0;
};

}  // namespace zerin::sim
