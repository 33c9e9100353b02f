// The simulated power meter: its state and the commands that only set or report it. The files
// beside this one hold the rest: sim_wire.cpp (bytes in, the command table, replies on the
// line), sim_tables.cpp (EEPROM and the wave, calibration and parameter tables),
// sim_signals.cpp (readings), sim_bulk.cpp (bulk sampling), sim_faults.cpp (misbehaviour).
//
// Identity: the product behaviour (channel count rule, 0x19 form, conversion path) follows the
// product identifier and option stored in EEPROM words 10 and 12, i.e. what the host reads.
//
// Channel count (status code 2): reportedChannelCount when >= 0; otherwise a 445 reports the
// number of its channels and every other product the index of its last channel, so that the
// host's expected channel-buffer length equals the channels x 4 bytes sent for 0x22.
#include "simulator/sim_meter.h"

#include <algorithm>

#include "instruments/commands.h"
#include "simulator/sim_parts.h"

namespace zerin::sim {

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

  fillTables();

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

void SimMeter::setSignal(int channel, const Signal& s) {
  config_.channelSignals[channel] = s;
  if (s.waveIndex >= 0 && s.waveIndex <= 7) lightWave_[channel] = s.waveIndex;
}

// ---- Commands that set or report the meter's state ------------------------------------------

// 0x00 code: reset (0x77 = EEPROM reset). The meter keeps its state.
void SimMeter::cmdReset() {}

// 0x01 mode: display mode 0 absolute, 1 relative, 2 watt.
void SimMeter::cmdDisplayMode() { displayMode_ = args_[0]; }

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

void SimMeter::cmdTempMode() { tempMode_ = args_[0]; }

void SimMeter::cmdChannel() { activeChannel_ = args_[0]; }

// 0x21 index: wave index of every channel.
void SimMeter::cmdWaveIndex() {
  const int w = args_[0] & 7;
  waveIndex_.fill(w);
  for (ChannelParameters& p : config_.parameters) p.waveIndex = static_cast<uint8_t>(w);
}

void SimMeter::cmdBacklight() { backlight_ = args_[0]; }

void SimMeter::cmdRemote() { remote_ = args_[0] != 0; }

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

// Unknown codes come back as they are (data test).
void SimMeter::cmdEcho() { reply({static_cast<uint8_t>(command_)}); }

}  // namespace zerin::sim
