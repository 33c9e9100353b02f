// How the simulated meter misbehaves when a test tells it to.
//
// Faults apply to the replies of the commands in faults.commands (all when empty);
// outOfRangeChannels always applies to the 0x22 records. Pause faults hold every byte of a
// reply after its first K bytes for the pause; "after the host's time-out" releases the reply
// that long after the host's read time-out (set through the bridge, 200 ms by default).
//
// Planned faults fail one exchange each, counted over the commands with a reply (bulk blocks
// included) from the meter's making: the exchange's reply is dropped, cut, spoilt, lengthened,
// preceded by stray bytes or held past the host's time-out; or the bridge vanishes; or the meter
// starts babbling (a stray byte every 3 ms from then on). Each is at least as harsh as a real
// line: stray bytes come a USB packet ahead of the reply, so the host cannot take them for it.
#include <cstdlib>
#include <sstream>

#include "simulator/sim_meter.h"

namespace zerin::sim {

namespace {

constexpr uint64_t kBabbleEveryMicros = 3000;

struct KindName {
  FaultKind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {FaultKind::NoReply, "none"},
    {FaultKind::Cut, "cut"},
    {FaultKind::WrongEcho, "wrong-echo"},
    {FaultKind::WrongLength, "wrong-length"},
    {FaultKind::BytesBefore, "bytes-before"},
    {FaultKind::Late, "late"},
    {FaultKind::BridgeGone, "gone"},
    {FaultKind::Babble, "babble"},
};

bool parseNumber(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 100000000) return false;
  out = static_cast<int>(v);
  return true;
}

bool parseOne(const std::string& text, RackFault& f, std::string& error) {
  bool haveExchange = false;
  bool haveKind = false;
  std::stringstream fields(text);
  std::string field;
  while (std::getline(fields, field, ',')) {
    const size_t eq = field.find('=');
    const std::string key = field.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
    if (key == "meter" && parseNumber(value, f.meter)) continue;
    if (key == "exchange" && parseNumber(value, f.fault.exchange) && f.fault.exchange > 0) {
      haveExchange = true;
      continue;
    }
    if (key == "kind") {
      for (const KindName& k : kKindNames)
        if (value == k.name) {
          f.fault.kind = k.kind;
          haveKind = true;
        }
      if (haveKind) continue;
    }
    error = "--simulate-faults: cannot use '" + field +
            "' (meter=N,exchange=K,kind=none|cut|wrong-echo|wrong-length|bytes-before|late|"
            "gone|babble)";
    return false;
  }
  if (!haveExchange || !haveKind) {
    error = "--simulate-faults: '" + text + "' needs exchange=K and kind=...";
    return false;
  }
  return true;
}

}  // namespace

const char* faultKindName(FaultKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "?";
}

bool parseRackFaults(const std::string& text, std::vector<RackFault>& faults, std::string& error) {
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ';')) {
    if (item.empty()) continue;
    RackFault f;
    if (!parseOne(item, f, error)) return false;
    faults.push_back(f);
  }
  return true;
}

const PlannedFault* SimMeter::nextExchange() {
  ++exchanges_;
  for (const PlannedFault& f : plan)
    if (f.exchange == exchanges_) return &f;
  return nullptr;
}

void SimMeter::babble(uint64_t t) {
  if (!babbling_) return;
  // A clock that jumped far ahead: only the last second's bytes are still on their way.
  if (t > babbleNext_ + 1'000'000) babbleNext_ = t - 1'000'000;
  for (; babbleNext_ <= t; babbleNext_ += kBabbleEveryMicros)
    push(babbleNext_, static_cast<uint8_t>(random_()));
}

bool SimMeter::faultApplies(uint8_t code) const {
  return faults.commands.empty() || faults.commands.count(code) > 0;
}

uint8_t SimMeter::spoil(uint8_t b) {
  return static_cast<uint8_t>(b ^ static_cast<uint8_t>(1 + random_() % 255));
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

}  // namespace zerin::sim
