// The simulated meter on the wire: host bytes in, commands parsed by the command table, reply
// bytes out over the line and the bridge.
//
// Timing (all on the monotonic clock of the clock seam):
// - Ordinary replies become readable config.replyDelayMicros after the command's last byte;
//   0 by default, so that host loops that poll the receive queue without pausing (temperature,
//   single reading) see the reply under a FakeClock too. Store and bulk have their own timing
//   (sim_tables.cpp, sim_bulk.cpp).
// - The line: reply bytes leave one after another at config.lineBaud (10 bits a byte) and
//   collect in the bridge, which hands them to the host in packets of 62 bytes: a packet leaves
//   when full or config.latencyMs after its first byte. So a reply of more than 62 bytes comes
//   in pieces, and at 115 200 baud a channel readout of 96 bytes takes over 8 ms.
// - A receive purge drops only what reached the host side; bytes on the line or in the bridge
//   come afterwards. The meter never learns of a purge: a bulk block in progress goes on.
#include <algorithm>

#include "instruments/commands.h"
#include "simulator/sim_meter.h"
#include "simulator/sim_parts.h"

namespace zerin::sim {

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

void SimMeter::replyAfter(uint64_t delayMicros, const std::vector<uint8_t>& original) {
  uint64_t at = now() + delayMicros;
  std::vector<uint8_t> bytes = original;
  if (const PlannedFault* planned = nextExchange()) {
    bool takesEffect = true;
    switch (planned->kind) {
      case FaultKind::NoReply:
        bytes.clear();
        break;
      case FaultKind::BridgeGone:
        bridgeGone_ = true;
        bytes.clear();
        break;
      case FaultKind::Cut:
        bytes.resize(bytes.size() / 2);
        break;
      case FaultKind::WrongEcho: {
        const uint8_t code = static_cast<uint8_t>(command_);
        takesEffect = code == cmd::kSingleReading.code || code == cmd::kTemperature.code ||
                      code == cmd::kHandshake.code;
        if (takesEffect) bytes[0] = static_cast<uint8_t>(bytes[0] ^ 0x5A);
        break;
      }
      case FaultKind::WrongLength:
        bytes.push_back(static_cast<uint8_t>(random_()));
        break;
      case FaultKind::BytesBefore:
        for (int i = 0; i < 3; ++i) push(at, static_cast<uint8_t>(random_()));
        at += (uint64_t{config_.latencyMs} + 1) * 1000;  // in a USB packet of their own
        break;
      case FaultKind::Late:
        at = now() + (uint64_t{hostTimeoutMs_} + 30) * 1000;
        break;
      case FaultKind::Babble:
        babbling_ = true;
        babbleNext_ = now();
        break;
    }
    if (takesEffect) fired.push_back(*planned);
  }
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

}  // namespace zerin::sim
