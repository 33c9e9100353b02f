// The simulated meter's EEPROM and tables.
//
// EEPROM (1600 bytes): words 0 firmware, 2 checksum of the 1595 bytes from address 4, bytes
// 4..6 date, words 8 serial, 10 product, 12 option, 14 highest calibrated wave index; then a
// copy of the working tables: 16..31 wave table, 32..607 calibration points (wave index major,
// 3 bytes each), 608..1399 channel parameters (33 bytes each); the rest 0xFF. The copy is made
// at creation and by each store (0x1A); the meter works from its tables in memory, which the
// table commands change. Writes with 0x15 change the EEPROM only; the checksum is what the
// host stores.
//
// Store (0x1A): 0x77 becomes readable 30 ms after the command.
#include "instruments/commands.h"
#include "simulator/sim_meter.h"
#include "simulator/sim_parts.h"

namespace zerin::sim {

namespace {

constexpr uint64_t kStoreMicros = 30'000;
constexpr uint8_t kStoreDone = cmd::kStoreDone;

// EEPROM layout.
constexpr size_t kChecksumStart = 4;
constexpr size_t kChecksumLength = 1595;
constexpr size_t kWaveTableAt = 16;
constexpr size_t kCalPointsAt = 32;
constexpr size_t kParametersAt = 608;
constexpr size_t kParameterBytes = 33;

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

}  // namespace

// Tables left empty (or short) by the configuration get plausible values.
void SimMeter::fillTables() {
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
}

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

// 0x1A: store the working tables in EEPROM; 0x77 when done. Date and checksum are the host's.
void SimMeter::cmdStore() {
  ++storeCount_;
  writeTablesToEeprom();
  replyAfter(kStoreMicros, {kStoreDone});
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

}  // namespace zerin::sim
