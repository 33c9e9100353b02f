// How the simulated meter misbehaves when a test tells it to.
//
// Faults apply to the replies of the commands in faults.commands (all when empty);
// outOfRangeChannels always applies to the 0x22 records. Pause faults hold every byte of a
// reply after its first K bytes for the pause; "after the host's time-out" releases the reply
// that long after the host's read time-out (set through the bridge, 200 ms by default).
#include "simulator/sim_meter.h"

namespace zerin::sim {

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
