// The simulated power meter.
//
// Timing (all on the monotonic clock of the clock seam):
// - Ordinary replies become readable config.replyDelayMicros after the command's last byte;
//   0 by default, so that host loops that poll the receive queue without pausing (temperature,
//   single reading) see the reply under a FakeClock too.
// - Store (0x1A): 0x77 becomes readable 30 ms after the command.
// - Bulk sampling: speed code c takes scans at config.bulkRate[c] scans per second from the
//   moment the speed byte arrives; scan k (k = 0, 1, ...) is taken at start + (k + 1) / rate.
//   Default rates for codes 0..9: off, 200, 250, 333, 500, 1000, 1250, 1666, 2000, 2500.
//   Scans wait in a buffer of 8192 scans; when it is full the oldest scan is dropped.
//   0x02 answers the 50 oldest buffered scans at once; when fewer are buffered, each missing
//   scan is sent at the moment it is taken. At the slowest default rate (200 scans/s) a block
//   requested from an empty buffer is complete 250 ms after the request, inside the host's
//   100 polls of 1 ms plus its 200 ms read time-out; the host keeps up at every default rate.
//   A speed code that starts sampling from standstill empties the buffer first; a new code
//   while sampling keeps the buffer and restarts the schedule; code 0 stops sampling and ends
//   the block in progress.
// - The line: reply bytes leave one after another at config.lineBaud (10 bits a byte) and
//   collect in the bridge, which hands them to the host in packets of 62 bytes: a packet leaves
//   when full or config.latencyMs after its first byte. So a reply of more than 62 bytes comes
//   in pieces, and at 115 200 baud a channel readout of 96 bytes takes over 8 ms.
// - A receive purge drops only what reached the host side; bytes on the line or in the bridge
//   come afterwards. The meter never learns of a purge: a bulk block in progress goes on.
// - Pause faults hold every byte of a reply after its first K bytes for the pause; "after the
//   host's time-out" releases the reply that long after the host's read time-out (set through
//   the bridge, 200 ms by default).
//
// Identity: the product behaviour (channel count rule, 0x19 form, conversion path) follows the
// product identifier and option stored in EEPROM words 10 and 12, i.e. what the host reads.
//
// Channel count (status code 2): reportedChannelCount when >= 0; otherwise a 445 reports the
// number of its channels and every other product the index of its last channel, so that the
// host's expected channel-buffer length equals the channels x 4 bytes sent for 0x22.
//
// Readings: each channel's signal gives a power P at the time of the reading, turned into an
// ADC value and gain through the meter's current tables so that the host's conversion gives P
// back within the ADC resolution:
// - products 420 and 445 with option != 23 (logarithmic path): the host computes
//   P = 10 log10((adc - offset[g]) / refAdc) + 10 (refGain - g) - 10 - gainAdj[g], with refAdc,
//   refGain the calibration point at the channel's wave index (8000 at gain 2 above index 7);
//   the meter inverts that;
// - every other product (linear path): P = ((adc x offset[0]) / (100 x gainAdj[0]) - calAdc[w])
//   / 100; the meter inverts that. Default parameters for these products are offset 100 and
//   gainAdj 2.00, so adc = 2 (100 P + calAdc): P from about -60 to +100 fits 0..32000.
// Autorange picks the most sensitive gain (highest number) whose ADC value stays <= 32000;
// a fixed gain clamps the ADC value to 0..32000. Dark: a few counts on gain 7 (or the fixed
// gain); Absent: ADC 0 on gain 0. Gain, autorange and wave index commands apply to every
// channel. Noise comes from a std::mt19937 started from config.noiseKey.
//
// EEPROM (1600 bytes): words 0 firmware, 2 checksum of the 1595 bytes from address 4, bytes
// 4..6 date, words 8 serial, 10 product, 12 option, 14 highest calibrated wave index; then a
// copy of the working tables: 16..31 wave table, 32..607 calibration points (wave index major,
// 3 bytes each), 608..1399 channel parameters (33 bytes each); the rest 0xFF. The copy is made
// at creation and by each store (0x1A); the meter works from its tables in memory, which the
// table commands change. Writes with 0x15 change the EEPROM only; the checksum is what the
// host stores.
//
// Faults apply to the replies of the commands in faults.commands (all when empty);
// outOfRangeChannels always applies to the 0x22 records. A bulk block follows the faults in
// force when 0x02 arrives: no reply leaves the scans buffered, a short reply loses the scans
// cut off.
#include "simulator/sim_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "instruments/commands.h"

namespace zerin::sim {

namespace {

constexpr uint64_t kStoreMicros = 30'000;
constexpr size_t kFifoScans = 8192;
constexpr size_t kBlockScans = 50;
constexpr size_t kScanBytes = 72;
static_assert(kBlockScans * kScanBytes == cmd::kBulkBlockBytes);
constexpr uint16_t kAdcMax = 32000;
constexpr uint8_t kNoModule = cmd::kNoModule;
constexpr uint8_t kModuleFirmware = 21;
constexpr uint8_t kStoreDone = cmd::kStoreDone;

// EEPROM layout.
constexpr size_t kEepromSize = 1600;
constexpr size_t kChecksumStart = 4;
constexpr size_t kChecksumLength = 1595;
constexpr size_t kWaveTableAt = 16;
constexpr size_t kCalPointsAt = 32;
constexpr size_t kParametersAt = 608;
constexpr size_t kParameterBytes = 33;

bool logarithmicProduct(uint16_t product, uint16_t option) {
  return (product == 420 || product == 445) && option != 23;
}

CalPoint defaultCalPoint(int waveIndex, int channel) {
  return {static_cast<uint16_t>(4000 + 280 * waveIndex + 40 * channel), 2};
}

ChannelParameters defaultParameters(int channel, bool linear) {
  ChannelParameters p;
  p.waveIndex = 5;  // 1550 nm
  for (int g = 0; g < 8; ++g) {
    if (linear) {
      p.offset[g] = 100;
      p.gainAdjCenti[g] = 200;
    } else {
      p.offset[g] = static_cast<int16_t>((3 * channel + 2 * g) % 21);
      p.gainAdjCenti[g] = static_cast<int16_t>((7 * channel + 5 * g) % 21 - 10);
    }
  }
  return p;
}

void appendWord(std::vector<uint8_t>& v, uint16_t w) {
  v.push_back(static_cast<uint8_t>(w & 0xFF));
  v.push_back(static_cast<uint8_t>(w >> 8));
}

}  // namespace

// A handler per entry of the command table: code and argument count come from the table.
struct SimMeter::Command {
  cmd::Command wire;  // code, argument bytes (kVariable = depends on the first ones), reply
  void (SimMeter::*run)();
};

namespace {
using cmd::kVariable;
}  // namespace

const SimMeter::Command* SimMeter::lookup(uint8_t code) {
  static const Command kCommands[] = {
      {cmd::kReset, &SimMeter::cmdReset},
      {cmd::kDisplayMode, &SimMeter::cmdDisplayMode},
      {cmd::kBulk, &SimMeter::cmdBulk},
      {cmd::kSingleReading, &SimMeter::cmdSingleReading},
      {cmd::kTemperature, &SimMeter::cmdTemperature},
      {cmd::kTestMode, &SimMeter::cmdTestMode},
      {cmd::kGain, &SimMeter::cmdGain},
      {cmd::kAutoRange, &SimMeter::cmdAutoRange},
      {cmd::kStatus, &SimMeter::cmdStatus},
      {cmd::kZero, &SimMeter::cmdZero},
      {cmd::kGainThreshold, &SimMeter::cmdGainThreshold},
      {cmd::kEepromWrite, &SimMeter::cmdEepromWrite},
      {cmd::kEepromRead, &SimMeter::cmdEepromRead},
      {cmd::kChecksum, &SimMeter::cmdChecksum},
      {cmd::kModuleId, &SimMeter::cmdModuleId},
      {cmd::kTempCal, &SimMeter::cmdTempCal},
      {cmd::kStore, &SimMeter::cmdStore},
      {cmd::kTempMode, &SimMeter::cmdTempMode},
      {cmd::kChannel, &SimMeter::cmdChannel},
      {cmd::kWaveIndex, &SimMeter::cmdWaveIndex},
      {cmd::kChannelBuffer, &SimMeter::cmdChannelBuffer},
      {cmd::kReadWaveTable, &SimMeter::cmdReadWaveTable},
      {cmd::kWriteWaveTable, &SimMeter::cmdWriteWaveTable},
      {cmd::kReadCalPoints, &SimMeter::cmdReadCalPoints},
      {cmd::kWriteCalPoints, &SimMeter::cmdWriteCalPoints},
      {cmd::kReadParameters, &SimMeter::cmdReadParameters},
      {cmd::kWriteParameters, &SimMeter::cmdWriteParameters},
      {cmd::kBacklight, &SimMeter::cmdBacklight},
      {cmd::kRemote, &SimMeter::cmdRemote},
      {cmd::kUtility, &SimMeter::cmdUtility},
      {cmd::kBusy, &SimMeter::cmdBusy},
      {cmd::kHandshake, &SimMeter::cmdHandshake},
  };
  static const auto kByCode = [] {
    std::array<const Command*, 256> t{};
    for (const Command& c : kCommands) t[c.wire.code] = &c;
    return t;
  }();
  return kByCode[code];
}

SimMeter::SimMeter(MeterConfig config, Clock* clock)
    : config_(std::move(config)), clock_(clock), random_(config_.noiseKey) {
  config_.channels = std::clamp(config_.channels, 1, 24);
  origin_ = &clockNow();
  createdAt_ = origin_->monotonicMicros();

  if (config_.erasedEeprom) {
    eeprom_.fill(0xFF);
  } else {
    eeprom_.fill(0xFF);
    eepromWord(0, config_.firmware);
    eeprom_[4] = 3;  // date of the factory store: 14 March 2025
    eeprom_[5] = 14;
    eeprom_[6] = 25;
    eeprom_[7] = 0;
    eepromWord(8, config_.mfgSerial);
    eepromWord(10, config_.productId);
    eepromWord(12, config_.productOption);
    eepromWord(14, config_.numCalPoints);
  }

  // Tables left empty (or short) by the configuration get plausible values.
  const bool linear = linearPath();
  for (size_t w = config_.calPoints.size(); w < 8; ++w) {
    std::array<CalPoint, 24> row;
    for (int c = 0; c < 24; ++c) row[c] = defaultCalPoint(static_cast<int>(w), c);
    config_.calPoints.push_back(row);
  }
  config_.calPoints.resize(8);
  for (size_t c = config_.parameters.size(); c < 24; ++c)
    config_.parameters.push_back(defaultParameters(static_cast<int>(c), linear));
  config_.parameters.resize(24);
  for (int c = 0; c < 24; ++c) {
    config_.parameters[c].waveIndex &= 7;
    waveIndex_[c] = config_.parameters[c].waveIndex;
    const int light = config_.channelSignals[c].waveIndex;
    lightWave_[c] = light >= 0 && light <= 7 ? light : waveIndex_[c];
  }

  if (!config_.erasedEeprom) {
    writeTablesToEeprom();
    eepromWord(2, eepromChecksum());
  }
}

// ---- Time ----------------------------------------------------------------------------------

Clock& SimMeter::clockNow() const { return clock_ ? *clock_ : zerin::clock(); }

uint64_t SimMeter::now() {
  Clock& c = clockNow();
  const uint64_t t = c.monotonicMicros();
  if (&c != origin_) {
    // Another clock came into force (a test installed one after the meter was made): the
    // meter's time starts again from it.
    origin_ = &c;
    createdAt_ = t;
    samplingStart_ = t;
    nextScan_ = 0;
    for (auto& e : line_) e.first = t;
    lineFree_ = t;
  }
  return t;
}

// ---- Host bytes in, reply bytes out -----------------------------------------------------------

void SimMeter::log(const uint8_t* data, size_t n) {
  if (logLimit_ == 0) return;
  if (received.size() + n > logLimit_) {
    const size_t drop = std::min(received.size(), received.size() / 2 + n);
    received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(drop));
  }
  received.insert(received.end(), data, data + n);
  if (writes.size() >= logLimit_) writes.erase(writes.begin(), writes.begin() + writes.size() / 2);
  writes.emplace_back(data, data + n);
}

void SimMeter::setSignal(int channel, const Signal& s) {
  config_.channelSignals[channel] = s;
  if (s.waveIndex >= 0 && s.waveIndex <= 7) lightWave_[channel] = s.waveIndex;
}

void SimMeter::write(const uint8_t* data, size_t n) {
  log(data, n);
  advance();
  for (size_t i = 0; i < n; ++i) {
    if (command_ < 0) {
      command_ = data[i];
      args_.clear();
    } else {
      args_.push_back(data[i]);
    }
    if (args_.size() >= argumentCount()) {
      execute();
      command_ = -1;
      args_.clear();
    }
  }
}

// Packets of the bridge that have left by time t go to the host side.
void SimMeter::moveToHost(uint64_t t) {
  constexpr size_t kPacketBytes = 62;
  const uint64_t latency = uint64_t{config_.latencyMs} * 1000;
  while (!line_.empty() && line_.front().first <= t) {
    const uint64_t flushAt = line_.front().first + latency;
    size_t n = 0;
    while (n < line_.size() && n < kPacketBytes && line_[n].first <= std::min(t, flushAt)) ++n;
    if (n < kPacketBytes && t < flushAt) break;  // the packet is still filling
    for (size_t i = 0; i < n; ++i) host_.push_back(line_[i].second);
    line_.erase(line_.begin(), line_.begin() + static_cast<ptrdiff_t>(n));
  }
}

size_t SimMeter::available() {
  advance();
  moveToHost(now());
  return host_.size();
}

size_t SimMeter::read(uint8_t* data, size_t n) {
  advance();
  moveToHost(now());
  size_t got = 0;
  while (got < n && !host_.empty()) {
    data[got++] = host_.front();
    host_.pop_front();
  }
  return got;
}

void SimMeter::purgeReplies() {
  advance();
  moveToHost(now());
  host_.clear();
}

void SimMeter::purgeCommands() {
  command_ = -1;
  args_.clear();
}

size_t SimMeter::argumentCount() const {
  const Command* c = lookup(static_cast<uint8_t>(command_));
  if (!c) return 0;  // unknown codes are echoed at once
  if (c->wire.args != kVariable) return static_cast<size_t>(c->wire.args);
  const size_t have = args_.size();
  switch (c->wire.code) {
    case cmd::kStatus.code:  // status code [, slot or bus data]
      if (have == 0) return 1;
      return (args_[0] == cmd::kStatusModule || args_[0] == cmd::kStatusBusBuffer ||
              args_[0] == cmd::kStatusBus)
                 ? 2
                 : 1;
    case cmd::kEepromWrite.code:  // size, address word, size data bytes
      return have == 0 ? 1 : 3 + size_t{args_[0]};
    case cmd::kTempCal.code:  // sign and magnitude, or a signed word
      return tempCalHasSign() ? 3 : 2;
    case cmd::kUtility.code:  // utility code and its data
      if (have == 0) return 1;
      if (args_[0] == cmd::kUtilitySpeed) return 2;
      if (args_[0] == cmd::kUtilityStoreKeep || args_[0] == cmd::kUtilityStoreCopy) return 1;
      if (args_[0] >= 0x10 && args_[0] <= 0x1F) return 3;
      return 2;
    default:
      return 0;
  }
}

void SimMeter::execute() {
  const Command* c = lookup(static_cast<uint8_t>(command_));
  (this->*(c ? c->run : &SimMeter::cmdEcho))();
}

bool SimMeter::faultApplies(uint8_t code) const {
  return faults.commands.empty() || faults.commands.count(code) > 0;
}

uint8_t SimMeter::spoil(uint8_t b) {
  return static_cast<uint8_t>(b ^ static_cast<uint8_t>(1 + random_() % 255));
}

void SimMeter::push(uint64_t at, uint8_t b) {
  // The line is a byte stream: a byte leaves when it is ready and the line is free, and takes
  // its 10 bits' time; nothing overtakes a byte sent earlier.
  const uint64_t byteMicros = config_.lineBaud > 0 ? 10'000'000 / config_.lineBaud : 0;
  const uint64_t start = std::max(at, lineFree_);
  lineFree_ = start + byteMicros;
  line_.emplace_back(lineFree_, b);
}

void SimMeter::reply(const std::vector<uint8_t>& bytes) {
  replyAfter(config_.replyDelayMicros, bytes);
}

void SimMeter::replyAfter(uint64_t delayMicros, const std::vector<uint8_t>& bytes) {
  uint64_t at = now() + delayMicros;
  size_t n = bytes.size();
  bool garbage = false;
  size_t pauseAfter = n;
  uint64_t pause = 0;
  if (faultApplies(static_cast<uint8_t>(command_))) {
    if (faults.noReply) return;
    if (faults.shortReplyBytes >= 0) n = std::min(n, static_cast<size_t>(faults.shortReplyBytes));
    at += uint64_t{faults.lateReplyMs} * 1000;
    if (faults.afterHostTimeoutMs >= 0)
      at = now() +
           (uint64_t{hostTimeoutMs_} + static_cast<uint64_t>(faults.afterHostTimeoutMs)) * 1000;
    garbage = faults.wrongBytes;
    if (faults.pauseAfterBytes >= 0) {
      pauseAfter = static_cast<size_t>(faults.pauseAfterBytes);
      pause = uint64_t{faults.pauseMs} * 1000;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (i == pauseAfter) at = std::max(at, lineFree_) + pause;
    push(at, garbage ? spoil(bytes[i]) : bytes[i]);
  }
}

// ---- Readings -------------------------------------------------------------------------------

uint16_t SimMeter::productId() const {
  return static_cast<uint16_t>(eeprom_[10] | eeprom_[11] << 8);
}

bool SimMeter::linearPath() const {
  const uint16_t option = static_cast<uint16_t>(eeprom_[12] | eeprom_[13] << 8);
  return !logarithmicProduct(productId(), option);
}

double SimMeter::powerAt(int channel, uint64_t at) {
  const Signal& s = config_.channelSignals[channel];
  const double t = at > createdAt_ ? static_cast<double>(at - createdAt_) / 1e6 : 0.0;
  double p = s.levelDbm;
  switch (s.kind) {
    case SignalKind::Constant:
      break;
    case SignalKind::Drift:
      p += s.driftDbPerSecond * t;
      break;
    case SignalKind::Sine:
      if (s.periodSeconds > 0)
        p += s.amplitudeDb * std::sin(2 * std::numbers::pi * t / s.periodSeconds);
      break;
    case SignalKind::Square: {
      const double phase =
          s.periodSeconds > 0 ? std::fmod(t, s.periodSeconds) / s.periodSeconds : 0;
      p = phase < s.dutyCycle ? s.highDbm : s.lowDbm;
      break;
    }
    case SignalKind::Dark:
    case SignalKind::Absent:
      return -std::numeric_limits<double>::infinity();
  }
  if (s.noiseDb > 0) p += s.noiseDb * (2.0 * (random_() / 4294967296.0) - 1.0);
  return p;
}

long SimMeter::adcFor(int channel, double power, int gain) const {
  const ChannelParameters& par = config_.parameters[channel];
  const int w = lightWave_[channel];  // the light's wavelength, not the one the host selected
  if (linearPath()) {
    // Host: P = ((adc * offset[0]) / (100 * gainAdj[0]) - calAdc[w]) / 100.
    const double gainAdj0 = par.gainAdjCenti[0] * 10 / 1000.0;
    const int offset0 = par.offset[0];
    if (offset0 == 0 || gainAdj0 == 0) return 0;
    const double cal = w <= 7 ? config_.calPoints[w][channel].adcValue : 0.0;
    const double adc = (100.0 * power + cal) * 100.0 * gainAdj0 / offset0;
    return std::lround(std::clamp(adc, -1e6, 1e6));
  }
  // Host: P = 10 log10((adc - offset[g]) / refAdc) + 10 (refGain - g) - 10 - gainAdj[g].
  double refAdc = 8000;
  int refGain = 2;
  if (w <= 7) {
    refAdc = std::max<double>(1, config_.calPoints[w][channel].adcValue);
    refGain = config_.calPoints[w][channel].gain;
  }
  const double gainAdj = par.gainAdjCenti[gain] * 10 / 1000.0;
  const double value =
      refAdc * std::pow(10.0, (power + gainAdj + 10 - 10.0 * (refGain - gain)) / 10);
  return std::lround(std::min(value, 1e6)) + par.offset[gain];
}

void SimMeter::readingAt(int channel, uint64_t at, uint16_t& adc, uint8_t& gain) {
  adc = 0;
  gain = 0;
  if (channel < 0 || channel >= config_.channels) return;
  const Signal& s = config_.channelSignals[channel];
  if (s.kind == SignalKind::Absent) return;
  int g = autoRange_ ? 7 : gain_[channel];
  long a = 0;
  if (s.kind == SignalKind::Dark) {
    a = std::max<long>(0, config_.parameters[channel].offset[g]) + 8;
    if (s.noiseDb > 0) a += random_() % 8;
  } else {
    const double p = powerAt(channel, at);
    if (autoRange_) {
      g = 0;
      a = adcFor(channel, p, 0);
      for (int k = 7; k >= 0; --k) {
        const long v = adcFor(channel, p, k);
        if (v <= kAdcMax) {
          g = k;
          a = v;
          break;
        }
      }
    } else {
      a = adcFor(channel, p, g);
    }
  }
  if (autoRange_) gain_[channel] = g;
  adc = static_cast<uint16_t>(std::clamp<long>(a, 0, kAdcMax));
  gain = static_cast<uint8_t>(g);
}

double SimMeter::modelledPower(int channel) { return powerAt(channel, now()); }

void SimMeter::reading(int channel, uint16_t& adc, uint8_t& gain) {
  readingAt(channel, now(), adc, gain);
}

// ---- Bulk sampling --------------------------------------------------------------------------

uint64_t SimMeter::scanTime(uint64_t k) const {
  return samplingStart_ + static_cast<uint64_t>(std::llround((k + 1) * 1e6 / rate_));
}

void SimMeter::sampleScan(uint64_t at, Scan& scan) {
  for (int c = 0; c < 24; ++c) {
    uint16_t adc = 0;
    uint8_t gain = 0;
    readingAt(c, at, adc, gain);
    scan[3 * c] = static_cast<uint8_t>(adc & 0xFF);
    scan[3 * c + 1] = static_cast<uint8_t>(adc >> 8);
    scan[3 * c + 2] = gain;
  }
}

void SimMeter::sendScan(const Scan& scan, uint64_t at) {
  for (uint8_t b : scan) {
    if (blockBytesLeft_ == 0) return;  // cut off by a short-reply fault
    --blockBytesLeft_;
    push(at + blockDelay_, blockGarbage_ ? spoil(b) : b);
  }
}

size_t SimMeter::bulkBuffered() {
  advance();
  return fifo_.size();
}

void SimMeter::advance() {
  const uint64_t t = now();
  if (rate_ <= 0 || scanTime(nextScan_) > t) return;
  // last = one past the last scan taken by now.
  uint64_t last = static_cast<uint64_t>(std::floor((t - samplingStart_) * rate_ / 1e6));
  while (last > nextScan_ && scanTime(last - 1) > t) --last;
  while (scanTime(last) <= t) ++last;

  // Scans owed to the block in progress leave as they are taken.
  for (; nextScan_ < last && blockOwed_ > 0; ++nextScan_, --blockOwed_) {
    Scan scan;
    const uint64_t at = scanTime(nextScan_);
    sampleScan(at, scan);
    sendScan(scan, at);
  }
  if (blockOwed_ == 0) blockBytesLeft_ = 0;
  // The rest go to the buffer; when more are due than it holds, only the newest count.
  const uint64_t rest = last - nextScan_;
  if (rest > kFifoScans) {
    bulkLost_ += fifo_.size() + (rest - kFifoScans);
    fifo_.clear();
    nextScan_ = last - kFifoScans;
  }
  for (; nextScan_ < last; ++nextScan_) {
    if (fifo_.size() >= kFifoScans) {
      fifo_.pop_front();
      ++bulkLost_;
    }
    fifo_.emplace_back();
    sampleScan(scanTime(nextScan_), fifo_.back());
  }
}

void SimMeter::setSpeed(uint8_t code) {
  const uint64_t t = now();
  speed_ = code;
  const double rate = code < config_.bulkRate.size() ? config_.bulkRate[code] : 0.0;
  if (rate <= 0) {
    rate_ = 0;
    blockOwed_ = 0;
    blockBytesLeft_ = 0;
    return;
  }
  if (rate_ <= 0) fifo_.clear();
  rate_ = rate;
  samplingStart_ = t;
  nextScan_ = 0;
}

// ---- EEPROM ---------------------------------------------------------------------------------

void SimMeter::eepromWord(size_t at, uint16_t w) {
  eeprom_[at] = static_cast<uint8_t>(w & 0xFF);
  eeprom_[at + 1] = static_cast<uint8_t>(w >> 8);
}

uint16_t SimMeter::eepromChecksum() const {
  uint16_t sum = 0;
  for (size_t i = kChecksumStart; i < kChecksumStart + kChecksumLength; ++i) sum += eeprom_[i];
  return sum;
}

void SimMeter::writeTablesToEeprom() {
  for (int w = 0; w < 8; ++w) eepromWord(kWaveTableAt + 2 * w, config_.waveTable[w]);
  for (int w = 0; w < 8; ++w) {
    for (int c = 0; c < 24; ++c) {
      const size_t at = kCalPointsAt + 3 * (24 * w + c);
      eepromWord(at, config_.calPoints[w][c].adcValue);
      eeprom_[at + 2] = config_.calPoints[w][c].gain;
    }
  }
  for (int c = 0; c < 24; ++c) {
    const size_t at = kParametersAt + kParameterBytes * c;
    const ChannelParameters& p = config_.parameters[c];
    eeprom_[at] = static_cast<uint8_t>(waveIndex_[c]);
    for (int g = 0; g < 8; ++g) {
      eepromWord(at + 1 + 4 * g, static_cast<uint16_t>(p.offset[g]));
      eepromWord(at + 3 + 4 * g, static_cast<uint16_t>(p.gainAdjCenti[g]));
    }
  }
}

// ---- Command handlers -----------------------------------------------------------------------

// 0x00 code: reset (0x77 = EEPROM reset). The meter keeps its state.
void SimMeter::cmdReset() {}

// 0x01 mode: display mode 0 absolute, 1 relative, 2 watt.
void SimMeter::cmdDisplayMode() { displayMode_ = args_[0]; }

// 0x02: one bulk block of 50 scans x 24 channels x (ADC lo, ADC hi, gain).
void SimMeter::cmdBulk() {
  const bool faulty = faultApplies(0x02);
  if (faulty && faults.noReply) return;  // nothing taken: the scans stay buffered
  uint64_t bytes = kBlockScans * kScanBytes;
  blockDelay_ = config_.replyDelayMicros;
  blockGarbage_ = false;
  if (faulty) {
    if (faults.shortReplyBytes >= 0) bytes = std::min<uint64_t>(bytes, faults.shortReplyBytes);
    blockDelay_ += uint64_t{faults.lateReplyMs} * 1000;
    blockGarbage_ = faults.wrongBytes;
  }
  blockBytesLeft_ += bytes;
  const uint64_t t = now();
  const size_t ready = std::min(kBlockScans, fifo_.size());
  for (size_t i = 0; i < ready; ++i) {
    sendScan(fifo_.front(), t);
    fifo_.pop_front();
  }
  if (rate_ > 0) blockOwed_ += kBlockScans - ready;
  if (blockOwed_ == 0) blockBytesLeft_ = 0;  // the block is complete
}

// 0x03: single reading of the active channel: 0x03, ADC word, gain, display mode.
void SimMeter::cmdSingleReading() {
  uint16_t adc = 0;
  uint8_t gain = 0;
  readingAt(activeChannel_, now(), adc, gain);
  std::vector<uint8_t> r{0x03};
  appendWord(r, adc);
  r.push_back(gain);
  r.push_back(static_cast<uint8_t>(displayMode_));
  reply(r);
}

// 0x07: temperature: 0x07, raw word.
void SimMeter::cmdTemperature() {
  std::vector<uint8_t> r{0x07};
  appendWord(r, config_.temperatureRaw);
  reply(r);
}

void SimMeter::cmdTestMode() { testMode_ = args_[0]; }

// 0x0A gain: fixed gain on every channel, autorange off.
void SimMeter::cmdGain() {
  autoRange_ = false;
  gain_.fill(std::min<int>(args_[0], 7));
}

// 0x0C state: autorange on (non-zero) or off at the gains of the last readings.
void SimMeter::cmdAutoRange() { autoRange_ = args_[0] != 0; }

int SimMeter::reportedChannels() const {
  if (config_.reportedChannelCount >= 0) return config_.reportedChannelCount;
  return productId() == 445 ? config_.channels : config_.channels - 1;
}

uint8_t SimMeter::moduleFirmware(int slot) const {
  if (slot < 12 && config_.moduleFirmware[slot] != 0) return config_.moduleFirmware[slot];
  return slot < (config_.channels + 1) / 2 ? kModuleFirmware : kNoModule;
}

// 0x0E code [data]: system status.
void SimMeter::cmdStatus() {
  const uint8_t code = args_[0];
  if (code == cmd::kStatusModule) {
    reply({moduleFirmware(args_[1])});
  } else if (code == cmd::kStatusBusBuffer || code == cmd::kStatusBus) {
    reply({static_cast<uint8_t>(~args_[1])});  // internal bus transfer
  } else if (code >= 0x10 && code <= 0x1F) {
    std::vector<uint8_t> r(16);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(16 * (code & 0x0F) + i);
    reply(r);
  } else if (code == 0) {
    reply({config_.mainBoardFirmware});
  } else if (code == 2) {
    reply({static_cast<uint8_t>(reportedChannels())});
  } else {
    reply({0});
  }
}

void SimMeter::cmdZero() { ++zeroCount_; }

// 0x14 low, high: gain thresholds, each high byte first.
void SimMeter::cmdGainThreshold() {
  gainThreshold_[0] = static_cast<uint16_t>(args_[0] << 8 | args_[1]);
  gainThreshold_[1] = static_cast<uint16_t>(args_[2] << 8 | args_[3]);
}

// 0x15 size, address word, data.
void SimMeter::cmdEepromWrite() {
  const size_t size = args_[0];
  const size_t address = word(1);
  for (size_t i = 0; i < size; ++i)
    if (address + i < kEepromSize) eeprom_[address + i] = args_[3 + i];
}

// 0x16 size, address word -> size bytes (0xFF beyond the end).
void SimMeter::cmdEepromRead() {
  const size_t size = args_[0];
  const size_t address = word(1);
  std::vector<uint8_t> r(size, 0xFF);
  for (size_t i = 0; i < size; ++i)
    if (address + i < kEepromSize) r[i] = eeprom_[address + i];
  reply(r);
}

// 0x17 start word, length word -> 16-bit sum of `length` bytes from `start`.
void SimMeter::cmdChecksum() {
  const size_t start = word(0);
  const size_t length = word(2);
  uint16_t sum = 0;
  for (size_t i = start; i < start + length; ++i)
    sum = static_cast<uint16_t>(sum + (i < kEepromSize ? eeprom_[i] : 0xFF));
  std::vector<uint8_t> r;
  appendWord(r, sum);
  reply(r);
}

void SimMeter::cmdModuleId() { reply({config_.moduleId}); }

bool SimMeter::tempCalHasSign() const {
  const uint16_t product = productId();
  return product == 10 || product == 11;
}

// 0x19: products 10 and 11: sign (0 positive), magnitude (high byte first before firmware
// 105); all others: a signed word.
void SimMeter::cmdTempCal() {
  if (tempCalHasSign()) {
    const uint16_t firmware = static_cast<uint16_t>(eeprom_[0] | eeprom_[1] << 8);
    const int magnitude = firmware < 105 ? (args_[1] << 8 | args_[2]) : (args_[1] | args_[2] << 8);
    tempCal_ = args_[0] == 0 ? magnitude : -magnitude;
  } else {
    tempCal_ = static_cast<int16_t>(word(0));
  }
}

// 0x1A: store the working tables in EEPROM; 0x77 when done. Date and checksum are the host's.
void SimMeter::cmdStore() {
  ++storeCount_;
  writeTablesToEeprom();
  replyAfter(kStoreMicros, {kStoreDone});
}

void SimMeter::cmdTempMode() { tempMode_ = args_[0]; }

void SimMeter::cmdChannel() { activeChannel_ = args_[0]; }

// 0x21 index: wave index of every channel.
void SimMeter::cmdWaveIndex() {
  const int w = args_[0] & 7;
  waveIndex_.fill(w);
  for (ChannelParameters& p : config_.parameters) p.waveIndex = static_cast<uint8_t>(w);
}

// 0x22: one record per channel: ADC word, gain, status (1 = a detector is fitted, 0 = the
// channel is absent).
void SimMeter::cmdChannelBuffer() {
  const uint64_t t = now();
  std::vector<uint8_t> r;
  for (int c = 0; c < config_.channels; ++c) {
    if (faults.outOfRangeChannels.count(c)) {  // 4 bytes, like every record
      appendWord(r, kAdcMax + 1);
      r.push_back(9);
      r.push_back(2);
      continue;
    }
    uint16_t adc = 0;
    uint8_t gain = 0;
    readingAt(c, t, adc, gain);
    appendWord(r, adc);
    r.push_back(gain);
    r.push_back(config_.channelSignals[c].kind == SignalKind::Absent ? 0 : 1);
  }
  reply(r);
}

void SimMeter::cmdReadWaveTable() {
  std::vector<uint8_t> r;
  for (uint16_t w : config_.waveTable) appendWord(r, w);
  reply(r);
}

void SimMeter::cmdWriteWaveTable() {
  for (size_t i = 0; i < 8; ++i) config_.waveTable[i] = word(2 * i);
}

// 0x26 channel -> 8 x (ADC word, gain). Channels above 23 read as channel 23.
void SimMeter::cmdReadCalPoints() {
  const int c = std::min<int>(args_[0], 23);
  std::vector<uint8_t> r;
  for (int w = 0; w < 8; ++w) {
    appendWord(r, config_.calPoints[w][c].adcValue);
    r.push_back(config_.calPoints[w][c].gain);
  }
  reply(r);
}

// 0x27 channel, 8 x (ADC word, gain).
void SimMeter::cmdWriteCalPoints() {
  const int c = args_[0];
  if (c > 23) return;
  for (int w = 0; w < 8; ++w) config_.calPoints[w][c] = {word(1 + 3 * w), args_[3 + 3 * w]};
}

// 0x28 channel -> wave index, 8 x (offset, gainAdj in hundredths of a dB), signed words.
void SimMeter::cmdReadParameters() {
  const int c = std::min<int>(args_[0], 23);
  const ChannelParameters& p = config_.parameters[c];
  std::vector<uint8_t> r{static_cast<uint8_t>(waveIndex_[c])};
  for (int g = 0; g < 8; ++g) {
    appendWord(r, static_cast<uint16_t>(p.offset[g]));
    appendWord(r, static_cast<uint16_t>(p.gainAdjCenti[g]));
  }
  reply(r);
}

// 0x29 channel, wave index, 8 x (offset, gainAdj) signed words.
void SimMeter::cmdWriteParameters() {
  const int c = args_[0];
  if (c > 23) return;
  ChannelParameters& p = config_.parameters[c];
  p.waveIndex = args_[1] & 7;
  waveIndex_[c] = p.waveIndex;
  for (int g = 0; g < 8; ++g) {
    p.offset[g] = static_cast<int16_t>(word(2 + 4 * g));
    p.gainAdjCenti[g] = static_cast<int16_t>(word(4 + 4 * g));
  }
}

void SimMeter::cmdBacklight() { backlight_ = args_[0]; }

void SimMeter::cmdRemote() { remote_ = args_[0] != 0; }

// 0x48 code [data]: 0x0A speed = sampling speed; 0x2A/0x2B before a store; others are kept
// by the firmware without effect here.
void SimMeter::cmdUtility() {
  if (args_[0] == cmd::kUtilitySpeed) setSpeed(args_[1]);
}

// 0x7E: busy byte, non-zero while faults.busyPolls counts down.
void SimMeter::cmdBusy() {
  const bool busy = faults.busyPolls > 0;
  if (busy) --faults.busyPolls;
  reply({static_cast<uint8_t>(busy ? 1 : 0)});
}

void SimMeter::cmdHandshake() {
  reply({static_cast<uint8_t>(faults.wrongHandshake ? cmd::kHandshake.code + 1
                                                    : cmd::kHandshake.code)});
}

void SimMeter::setLineMode(LineMode mode, std::set<uint8_t> commands) {
  faults = {};
  faults.commands = std::move(commands);
  config_.lineBaud = 921600;
  switch (mode) {
    case LineMode::Healthy:
      break;
    case LineMode::SlowLine:
      config_.lineBaud = 115200;
      break;
    case LineMode::SlowPackets:
      config_.latencyMs = 16;
      break;
    case LineMode::PauseInside:
      faults.pauseAfterBytes = 1;
      faults.pauseMs = hostTimeoutMs_ / 2;
      break;
    case LineMode::PauseAtPacketEdge:
      faults.pauseAfterBytes = 62;
      faults.pauseMs = hostTimeoutMs_ / 2;
      break;
    case LineMode::PauseBeyond:
      faults.pauseAfterBytes = 1;
      faults.pauseMs = hostTimeoutMs_ + 150;
      break;
    case LineMode::AfterTimeout:
      faults.afterHostTimeoutMs = 30;
      break;
    case LineMode::Silent:
      faults.noReply = true;
      break;
    case LineMode::Short:
      faults.shortReplyBytes = 2;
      break;
    case LineMode::Late:
      faults.lateReplyMs = hostTimeoutMs_ * 3;
      break;
    case LineMode::Garbage:
      faults.wrongBytes = true;
      break;
  }
}

// Unknown codes come back as they are (data test).
void SimMeter::cmdEcho() { reply({static_cast<uint8_t>(command_)}); }

}  // namespace zerin::sim
