#include "rack/meter_health.h"

#include <algorithm>
#include <cstdio>

#include "seams/prompts.h"
#include "seams/text_format.h"
#include "usb/link.h"

namespace zerin {

namespace {

std::string clockText(const LocalDateTime& t) {
  return FormatText("%.2d:%.2d:%.2d", t.hour, t.minute, t.second);
}

// Statuses that mean the bridge itself is gone, not just a quiet meter.
bool bridgeGone(int status) {
  return status == FT_IO_ERROR || status == FT_DEVICE_NOT_FOUND || status == FT_INVALID_HANDLE ||
         status == FT_DEVICE_NOT_OPENED;
}

}  // namespace

std::string MeterHealth::name(int d) const {
  const TUSBOPM* m = rack_.meter(d);
  return FormatText("Meter %d (%s, serial %s)", d, m ? m->deviceDesc.c_str() : "",
                    m ? m->serialNumberUSB.c_str() : "");
}

bool MeterHealth::anyGone() const {
  for (int d = 0; d < rack_.USBDevices; ++d)
    if (states_[d].gone) return true;
  return false;
}

bool MeterHealth::TablesRead(int d) {
  TUSBOPM* m = rack_.meter(d);
  State& s = states_[d];
  if (!m || m->tablesRead) return true;
  const uint64_t now = clock().monotonicMillis();
  if (s.tablesMissing && now < s.nextTablesMs) return false;
  if (s.tablesMissing) {
    // Which channels are measured is the host's own choice and stays. The wave indices are the
    // meter's: every one the operator set went to the meter too, and one never read (the
    // first load failed) is not a choice of anybody's.
    // A meter that could not be read costs the others' cycle at most a short drain.
    const TCHBuffer before = m->chBuffer;
    m->drainLimitMs = m->replyTimeoutMs;
    m->LoadModuleParameters();
    for (int c = 0; c < kMaxChannels; ++c) m->chBuffer[c].active = before[c].active;
  }
  if (m->tablesRead) {
    m->drainLimitMs = TZYBASIC::kDrainLimitMs;
    s.tablesMissing = false;
    tell(d, name(d) + ": its tables are read at " + clockText(clock().localNow()) +
                "; its channels are logged from now on.");
    return true;
  }
  s.nextTablesMs = now + kReconnectEveryMs;
  if (!s.tablesMissing) {
    s.tablesMissing = true;
    const std::string text = name(d) +
                             ": its tables could not be read (its replies did not arrive "
                             "whole); its channels are not logged until they are. They are "
                             "asked for every " +
                             std::to_string(kReconnectEveryMs / 1000) + " s.";
    tell(d, text);
    prompts().notice(MsgKind::Warning, text);
  }
  return false;
}

bool MeterHealth::BeforeReadout(int d) {
  readThisCycle_[d] = false;
  State& s = states_[d];
  const uint64_t now = clock().monotonicMillis();
  if (!s.gone) {
    if (s.failing && s.retryEveryMs > 0 && now < s.nextRetryMs) {
      ++s.missedCycles;  // not its turn: its channels are stand-ins this cycle
      ++s.failedCycles;
      return false;
    }
    if (TablesRead(d)) return true;
    ++s.failedCycles;  // not read: its channels are stand-ins this cycle
    return false;
  }
  if (now < s.nextAttemptMs || !Reconnect(d)) {  // a failed attempt sets the next one
    ++s.missedCycles;
    ++s.failedCycles;
    return false;
  }
  return true;
}

bool MeterHealth::Reconnect(int d) {
  State& s = states_[d];
  s.nextAttemptMs = clock().monotonicMillis() + kReconnectEveryMs;
  TUSBOPM* m = rack_.meter(d);
  if (!m || m->serialNumberUSB.empty()) return false;
  // Let go of the dead handle first, so nothing leaks and the link does not keep pointing at it.
  const auto release = [m]() {
    if (m->USBHandle == 0) return;
    const FT_HANDLE old = m->USBHandle;
    m->Select();
    Close_USB_Device();
    m->USBHandle = 0;
    if (usbCurrentHandle == old) usbCurrentHandle = 0;
  };
  release();
  GetFTDeviceCount();
  int found = -1;
  for (int i = 0; i < static_cast<int>(usbDeviceCount) && found < 0; ++i) {
    if (GetFTDeviceSerialNo(i) == FT_OK && usbListText == m->serialNumberUSB) found = i;
  }
  if (found < 0) return false;
  usbCurrentDevice = found;
  if (Open_USB_Device() != FT_OK) {
    usbCurrentHandle = 0;
    return false;
  }
  m->USBHandle = usbCurrentHandle;
  m->deviceIndex = found;
  // What the operator had set, put back after the meter's tables are loaded again.
  const TCHBuffer before = m->chBuffer;
  const int autoRange = m->autoRangeState;
  m->TZYBASIC::initDone = false;
  if (m->Init() < 0 || !m->TZYBASIC::initDone) {
    release();
    return false;
  }
  m->LoadModuleParameters();
  for (int c = 0; c < kMaxChannels; ++c) {
    m->chBuffer[c].waveIndex = before[c].waveIndex;
    m->chBuffer[c].active = before[c].active;
    m->activeChannel = c;
    m->SetWaveIndex(before[c].waveIndex);
  }
  for (int c = 0; c <= m->numChannels; ++c) {
    m->setChannel(static_cast<uint8_t>(c));
    m->chBuffer[c].setGain = kNoGainSent;  // the new connection has had no gain yet
    if (autoRange == 1) {
      m->SetAutoRange(1);
    } else {
      m->SetGain(before[c].setGain == kNoGainSent ? before[c].gain : before[c].setGain);
    }
  }
  m->autoRangeState = autoRange;
  s.gone = false;
  ++s.reconnects;
  return true;
}

void MeterHealth::AfterReadout(int d, int result) {
  TUSBOPM* m = rack_.meter(d);
  State& s = states_[d];
  readThisCycle_[d] = true;
  // A short or missing reply fails the whole meter; records out of range on some channels
  // are handled per channel by Valid().
  (void)result;
  const bool failed = m->readoutBridgeStatus != FT_OK || m->readoutRecords < m->presentChannels();
  if (failed) {
    // Its next cycles drain its line for no longer than a reply may take: a meter that
    // babbles costs the others at most that.
    m->drainLimitMs = m->replyTimeoutMs;
    if (!s.failing) {
      s.failing = true;
      s.since = clock().localNow();
      s.missedCycles = 0;
      const std::string why =
          m->readoutBridgeStatus != FT_OK ? " (its bridge reports a failure)" : "";
      const std::string text = name(d) + " stopped answering at " + clockText(s.since) + why +
                               ". Its channels keep their last valid values until it answers.";
      tell(d, text);
      prompts().notice(MsgKind::Warning, text);
    }
    ++s.missedCycles;
    ++s.failedCycles;
    if (s.missedCycles >= kMissesBeforeSlowRetry) SlowerRetry(d);
    if (bridgeGone(m->readoutBridgeStatus) && !s.gone) {
      s.gone = true;
      s.nextAttemptMs = clock().monotonicMillis() + kReconnectEveryMs;
      tell(d, name(d) + " is gone from its bridge; it is looked for every " +
                  std::to_string(kReconnectEveryMs / 1000) + " s.");
    }
    return;
  }
  m->drainLimitMs = TZYBASIC::kDrainLimitMs;
  s.retryEveryMs = 0;
  if (s.failing) {
    // The state first: whoever is told reads the meter as answering.
    const int missed = s.missedCycles;
    s.failing = false;
    s.missedCycles = 0;
    tell(d, name(d) + (s.reconnects > 0 ? " is reconnected and answers again" : " answers again") +
                " at " + clockText(clock().localNow()) + "; " + std::to_string(missed) +
                " cycle(s) missed.");
  }
}

void MeterHealth::SlowerRetry(int d) {
  State& s = states_[d];
  if (s.retryEveryMs == 0)
    tell(d, name(d) + " has missed " + std::to_string(s.missedCycles) +
                " cycles; it is asked again after " + std::to_string(kFirstRetryMs / 1000) +
                " s, then less often, up to every " + std::to_string(kLongestRetryMs / 1000) +
                " s, until it answers.");
  s.retryEveryMs =
      s.retryEveryMs == 0 ? kFirstRetryMs : std::min(2 * s.retryEveryMs, kLongestRetryMs);
  s.nextRetryMs = clock().monotonicMillis() + s.retryEveryMs;
}

void MeterHealth::tell(int d, const std::string& text) {
  if (memo) memo(text);
  if (onEvent) onEvent(d, text);
}

bool MeterHealth::Valid(int d, int c) const {
  if (!readThisCycle_[d] || states_[d].failing) return false;
  const TUSBOPM* m = rack_.meter(d);
  return m && m->tablesRead && m->recordValid[c];
}

std::vector<std::string> MeterHealth::Summary() const {
  std::vector<std::string> lines;
  for (int d = 0; d < rack_.USBDevices; ++d) {
    const State& s = states_[d];
    lines.push_back(name(d) + ": " + std::to_string(s.failedCycles) + " failed cycle(s), " +
                    std::to_string(s.replacedReadings) + " reading(s) replaced" +
                    (s.reconnects ? ", " + std::to_string(s.reconnects) + " reconnection(s)" : "") +
                    (s.gone ? ", LOST" : ""));
  }
  return lines;
}

}  // namespace zerin
