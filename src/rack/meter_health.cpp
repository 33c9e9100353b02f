#include "rack/meter_health.h"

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

bool MeterHealth::BeforeReadout(int d) {
  readThisCycle_[d] = false;
  State& s = states_[d];
  if (!s.gone) return true;
  const uint64_t now = clock().monotonicMillis();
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
    if (bridgeGone(m->readoutBridgeStatus) && !s.gone) {
      s.gone = true;
      s.nextAttemptMs = clock().monotonicMillis() + kReconnectEveryMs;
      tell(d, name(d) + " is gone from its bridge; it is looked for every " +
                  std::to_string(kReconnectEveryMs / 1000) + " s.");
    }
    return;
  }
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

void MeterHealth::tell(int d, const std::string& text) {
  if (memo) memo(text);
  if (onEvent) onEvent(d, text);
}

bool MeterHealth::Valid(int d, int c) const {
  if (!readThisCycle_[d] || states_[d].failing) return false;
  const TUSBOPM* m = rack_.meter(d);
  return m && m->recordValid[c];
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
