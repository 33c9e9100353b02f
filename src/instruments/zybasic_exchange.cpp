// Framing of replies. The wire has no frames: a reply is known only by the command it answers
// and its length. A reply is therefore decoded only when
// - the line was in a known state when the command went out: nothing waiting, and no reply
//   this object gave up on that could still come (the meter answers in order, so a late reply
//   would come first and be taken for the new one);
// - it arrived whole within kReplyTimeoutMs of the command, however it was split or paused;
// - no byte came beyond it (bytes that are not its own mean the line was not in step).
// Anything else leaves the reply undecoded (Reply::Missing) and the line marked: the next
// exchange first drains until the line has been quiet for kQuietMs (at most kDrainLimitMs),
// then sends the echo handshake (0x82) and goes on only when exactly that one byte came back,
// which proves every older reply has been delivered. A failing line thus costs time, a healthy
// one a queue query before and after each exchange.
//
// An exchange can also be made in two halves (SendRequest, then TakeReply), so that several
// meters are asked before any reply is taken. The same rules hold for each line: the time-out
// counts from the request, and a reply is whole in time only if a look at the queue that began
// before the time-out ran out found it whole (AwaitReplies keeps looking at every pending line
// until each is settled, so a reply taken later is still judged by when it came).
#include <algorithm>
#include <cstdint>

#include "instruments/zybasic.h"
#include "seams/clock.h"
#include "seams/pump.h"

namespace zerin {

namespace {
uint64_t nowMicros() { return clock().monotonicMicros(); }
}  // namespace

bool TZYBASIC::DrainUntilQuiet() {
  const uint64_t start = nowMicros();
  uint64_t lastByte = start;
  for (;;) {
    if (Get_USB_QueueStatus() != FT_OK) {
      exchangeBridgeStatus = usbLastError;
      return false;
    }
    const uint64_t now = nowMicros();
    if (usbRxCount > 0) {
      const int r = Drain_USB_RX();
      if (r < 0) {
        exchangeBridgeStatus = -r;
        return false;
      }
      lastByte = now;
    } else if (now - lastByte >= uint64_t{kQuietMs} * 1000) {
      return true;
    }
    if (now - start >= uint64_t{drainLimitMs} * 1000) return false;
    // Wait for the next byte or the end of the quiet window.
    Wait_USB_RxUntil(
        1, std::min(lastByte + uint64_t{kQuietMs} * 1000, start + uint64_t{drainLimitMs} * 1000));
  }
}

int TZYBASIC::Handshake(bool afterGivingUp) {
  usbTxBuffer[0] = cmd::kHandshake.code;
  const int w = Write_USB_Buffer(1);
  if (w != 1) {
    if (w < 0) exchangeBridgeStatus = -w;
    return -2;
  }
  const uint64_t sent = nowMicros();
  if (Wait_USB_RxUntil(1, sent + uint64_t{replyTimeoutMs} * 1000) != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return 0;
  }
  if (usbRxCount == 0) return 0;
  // Exactly the echo, and nothing after it for a quiet window (or until a late echo would
  // have come).
  uint64_t quietUntil = nowMicros() + uint64_t{kQuietMs} * 1000;
  if (afterGivingUp)
    quietUntil = std::max(quietUntil, sent + uint64_t{kLateReplyTimeouts} * replyTimeoutMs * 1000);
  Wait_USB_RxUntil(2, quietUntil);
  const uint32_t n = usbRxCount;
  const int r = Read_USB_Buffer(static_cast<int>(std::min<uint32_t>(n, kUsbBufferSize)));
  if (r < 0) {
    exchangeBridgeStatus = -r;
    return -4;
  }
  if (r == 0) return 0;
  return r == 1 && n == 1 && usbRxBuffer[0] == cmd::kHandshake.code ? 1 : -4;
}

bool TZYBASIC::BringLineToKnownState() { return DrainUntilQuiet() && Handshake(true) == 1; }

int TZYBASIC::Exchange(std::initializer_list<uint8_t> command, int replyBytes, uint32_t timeoutMs) {
  return Transact(command.begin(), static_cast<int>(command.size()), replyBytes, 0, timeoutMs);
}

int TZYBASIC::Exchange(const uint8_t* command, int n, int replyBytes, uint32_t timeoutMs) {
  return Transact(command, n, replyBytes, 0, timeoutMs);
}

int TZYBASIC::ExchangeUpTo(std::initializer_list<uint8_t> command, int replyBytes, int unitBytes,
                           uint32_t timeoutMs) {
  return Transact(command.begin(), static_cast<int>(command.size()), replyBytes, unitBytes,
                  timeoutMs);
}

int TZYBASIC::Failed(Reply why) {
  lastReply = exchangeBridgeStatus != FT_OK ? Reply::BridgeFailed : why;
  ++failedExchanges;
  return -1;
}

bool TZYBASIC::EchoIs(uint8_t code) {
  if (usbRxBuffer[0] == code) return true;
  repliesOutstanding = true;
  Failed(Reply::Missing);
  return false;
}

void TZYBASIC::GiveUpPending() {
  if (pending_.active && !pending_.notSent) repliesOutstanding = true;
  pending_ = PendingReply{};
}

bool TZYBASIC::SendCommand(const uint8_t* command, int n, Reply& why) {
  // 1. A line in a known state.
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    why = Reply::BridgeFailed;
    return false;
  }
  if (usbRxCount > 0) repliesOutstanding = true;  // bytes nobody asked for
  if (repliesOutstanding) {
    if (!BringLineToKnownState()) {
      why = Reply::LineNotQuiet;
      return false;
    }
    repliesOutstanding = false;
  }

  // 2. The command, in one write.
  std::copy(command, command + n, usbTxBuffer.begin());
  const int w = Write_USB_Buffer(n);
  if (w != n) {
    // Part of it may have reached the meter, which then waits for the rest and takes the next
    // command's bytes for it: the line is no longer in a known state.
    if (w < 0) exchangeBridgeStatus = -w;
    repliesOutstanding = true;
    why = Reply::NotSent;
    return false;
  }
  commandSent = true;
  return true;
}

int TZYBASIC::ReceiveReply(int replyBytes, int unitBytes, uint64_t deadline, bool seenWhole) {
  // 3. The whole reply within the time-out. A look that begins after the time-out cannot tell
  // when the bytes came, so it finds the reply whole only if an earlier poll did.
  bool whole = seenWhole;
  if (!whole) {
    const uint64_t start = nowMicros();
    if (Wait_USB_RxUntil(replyBytes, deadline) != FT_OK) {
      exchangeBridgeStatus = usbLastError;
      return Failed(Reply::BridgeFailed);
    }
    whole = usbRxCount >= static_cast<uint32_t>(replyBytes) && start <= deadline;
  }
  if (!whole && unitBytes > 0) {
    // A reply of whole units, cut short: the whole units that came are taken, the rest may
    // still come and is left to the next exchange's drain.
    repliesOutstanding = true;
    const int waiting = static_cast<int>(std::min<uint32_t>(usbRxCount, replyBytes));
    const int r = waiting > 0 ? Read_USB_Buffer(waiting) : 0;
    if (r < 0) {
      exchangeBridgeStatus = -r;
      return Failed(Reply::BridgeFailed);
    }
    lastReply = Reply::Missing;
    return r - r % unitBytes;
  }
  if (!whole) {
    // Part of it, or none, or all of it too late: the rest may still come. What came is
    // dropped.
    repliesOutstanding = true;
    if (usbRxCount > 0) {
      const int r = Drain_USB_RX();
      if (r < 0) exchangeBridgeStatus = -r;
    }
    return Failed(Reply::Missing);
  }
  const int r = Read_USB_Buffer(replyBytes);
  if (r < 0) {
    exchangeBridgeStatus = -r;
    return Failed(Reply::BridgeFailed);
  }
  if (r < replyBytes) {
    repliesOutstanding = true;
    return Failed(Reply::Missing);
  }

  // 4. Nothing beyond it.
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return Failed(Reply::BridgeFailed);
  }
  if (usbRxCount > 0) {
    repliesOutstanding = true;
    return Failed(Reply::Missing);
  }
  lastReply = Reply::Whole;
  return replyBytes;
}

int TZYBASIC::Transact(const uint8_t* command, int n, int replyBytes, int unitBytes,
                       uint32_t timeoutMs) {
  GiveUpPending();
  exchangeBridgeStatus = FT_OK;
  commandSent = false;
  if (timeoutMs == 0) timeoutMs = replyTimeoutMs;
  replyBytes = std::clamp(replyBytes, 0, static_cast<int>(kUsbBufferSize));
  Reply why = Reply::Whole;
  if (!SendCommand(command, n, why)) return Failed(why);
  if (replyBytes == 0) {
    lastReply = Reply::Whole;
    return 0;
  }
  return ReceiveReply(replyBytes, unitBytes, nowMicros() + uint64_t{timeoutMs} * 1000, false);
}

bool TZYBASIC::ReadyLine() {
  GiveUpPending();
  exchangeBridgeStatus = FT_OK;
  commandSent = false;
  Select();
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
  } else {
    if (usbRxCount > 0) repliesOutstanding = true;
    if (!repliesOutstanding) return true;
    if (BringLineToKnownState()) {
      repliesOutstanding = false;
      return true;
    }
  }
  Failed(Reply::LineNotQuiet);
  pending_.active = true;
  pending_.notSent = true;
  pending_.settled = true;
  return false;
}

bool TZYBASIC::SendRequest(std::initializer_list<uint8_t> command, int replyBytes,
                           uint32_t timeoutMs) {
  return SendRequest(command.begin(), static_cast<int>(command.size()), {replyBytes}, timeoutMs);
}

bool TZYBASIC::SendRequest(const uint8_t* command, int n, std::initializer_list<int> replyParts,
                           uint32_t timeoutMs) {
  GiveUpPending();
  exchangeBridgeStatus = FT_OK;
  commandSent = false;
  if (timeoutMs == 0) timeoutMs = replyTimeoutMs;
  PendingReply& p = pending_;
  p.active = true;
  p.parts = 0;
  int end = 0;
  for (int part : replyParts) {
    if (p.parts == static_cast<int>(p.partEnds.size())) break;
    end += std::max(part, 0);
    p.partEnds[static_cast<size_t>(p.parts++)] =
        std::clamp(end, 1, static_cast<int>(kUsbBufferSize));
  }
  if (p.parts == 0) p.partEnds[static_cast<size_t>(p.parts++)] = 1;
  p.replyBytes = p.partEnds[static_cast<size_t>(p.parts - 1)];
  p.partMicros = uint64_t{timeoutMs} * 1000;
  Reply why = Reply::Whole;
  if (!SendCommand(command, n, why)) {
    Failed(why);
    p.notSent = true;
    p.settled = true;
    return false;
  }
  p.deadline = nowMicros() + p.partMicros;
  return true;
}

bool TZYBASIC::PollReply() {
  PendingReply& p = pending_;
  if (!p.active || p.settled) return true;
  Select();
  const uint64_t start = nowMicros();
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    p.bridgeFailed = true;
    p.settled = true;
    return true;
  }
  // Each part seen whole in its time gives the next part its time-out from now.
  while (p.part < p.parts && start <= p.deadline &&
         usbRxCount >= static_cast<uint32_t>(p.partEnds[static_cast<size_t>(p.part)])) {
    if (++p.part < p.parts) p.deadline = start + p.partMicros;
  }
  if (p.part == p.parts) {
    p.whole = true;
    p.settled = true;
  } else if (start > p.deadline) {
    p.settled = true;
  }
  return p.settled;
}

int TZYBASIC::TakeReply() {
  // A reply of several parts is judged part by part as the polls see them.
  if (pending_.active && !pending_.settled && pending_.parts > 1) {
    TZYBASIC* self = this;
    AwaitReplies(&self, 1);
  }
  const PendingReply p = pending_;
  pending_ = PendingReply{};
  if (!p.active) {  // never asked, or given up
    exchangeBridgeStatus = FT_OK;
    return Failed(Reply::Missing);
  }
  if (p.notSent) return -1;  // lastReply and the bridge status are the request's
  Select();
  if (p.bridgeFailed) return Failed(Reply::BridgeFailed);
  return ReceiveReply(p.replyBytes, 0, p.deadline, p.whole);
}

void TZYBASIC::AwaitReplies(TZYBASIC* const* meters, size_t n) {
  constexpr uint64_t kStepMicros = 200;
  constexpr uint64_t kPumpMicros = 1000;
  Clock& c = clock();
  uint64_t lastPump = c.monotonicMicros();
  for (;;) {
    bool settled = true;
    uint64_t next = UINT64_MAX;
    for (size_t i = 0; i < n; ++i) {
      TZYBASIC* m = meters[i];
      if (!m || m->PollReply()) continue;
      settled = false;
      next = std::min(next, m->pending_.deadline);
    }
    if (settled) return;
    const uint64_t now = c.monotonicMicros();
    if (now - lastPump >= kPumpMicros) {
      pumpMessages();  // may give a pending reply up: the next pass sees it settled
      lastPump = now;
    }
    // Wake at the next time-out at the latest, so that a reply is judged when it runs out.
    c.sleepMicros(next > now ? std::min(kStepMicros, next - now + 1) : 0);
  }
}

int TZYBASIC::Send(std::initializer_list<uint8_t> bytes) {
  int r = 0;
  for (uint8_t b : bytes) r = Write_USB_Byte(b);
  return r;
}

}  // namespace zerin
