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
#include <algorithm>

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
    if (now - start >= uint64_t{kDrainLimitMs} * 1000) return false;
    // Wait for the next byte or the end of the quiet window.
    Wait_USB_RxUntil(
        1, std::min(lastByte + uint64_t{kQuietMs} * 1000, start + uint64_t{kDrainLimitMs} * 1000));
  }
}

bool TZYBASIC::BringLineToKnownState() {
  if (!DrainUntilQuiet()) return false;
  usbTxBuffer[0] = cmd::kHandshake.code;
  const int w = Write_USB_Buffer(1);
  if (w != 1) {
    if (w < 0) exchangeBridgeStatus = -w;
    return false;
  }
  const uint64_t sent = nowMicros();
  if (Wait_USB_RxUntil(1, sent + uint64_t{replyTimeoutMs} * 1000) != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return false;
  }
  if (usbRxCount == 0) return false;
  // Exactly the echo, and nothing after it for a quiet window.
  const uint64_t got = nowMicros();
  Wait_USB_RxUntil(2, got + uint64_t{kQuietMs} * 1000);
  const uint32_t n = usbRxCount;
  const int r = Read_USB_Buffer(static_cast<int>(std::min<uint32_t>(n, kUsbBufferSize)));
  if (r < 0) {
    exchangeBridgeStatus = -r;
    return false;
  }
  return r == 1 && n == 1 && usbRxBuffer[0] == cmd::kHandshake.code;
}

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

int TZYBASIC::Transact(const uint8_t* command, int n, int replyBytes, int unitBytes,
                       uint32_t timeoutMs) {
  exchangeBridgeStatus = FT_OK;
  commandSent = false;
  if (timeoutMs == 0) timeoutMs = replyTimeoutMs;
  replyBytes = std::clamp(replyBytes, 0, static_cast<int>(kUsbBufferSize));
  const auto fail = [&](Reply why) {
    lastReply = why;
    if (exchangeBridgeStatus != FT_OK) lastReply = Reply::BridgeFailed;
    return -1;
  };

  // 1. A line in a known state.
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return fail(Reply::BridgeFailed);
  }
  if (usbRxCount > 0) repliesOutstanding = true;  // bytes nobody asked for
  if (repliesOutstanding) {
    if (!BringLineToKnownState()) return fail(Reply::LineNotQuiet);
    repliesOutstanding = false;
  }

  // 2. The command, in one write.
  std::copy(command, command + n, usbTxBuffer.begin());
  const int w = Write_USB_Buffer(n);
  if (w != n) {
    if (w < 0) exchangeBridgeStatus = -w;
    return fail(Reply::NotSent);
  }
  commandSent = true;
  if (replyBytes == 0) {
    lastReply = Reply::Whole;
    return 0;
  }

  // 3. The whole reply within the time-out.
  const uint64_t deadline = nowMicros() + uint64_t{timeoutMs} * 1000;
  if (Wait_USB_RxUntil(replyBytes, deadline) != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return fail(Reply::BridgeFailed);
  }
  if (usbRxCount < static_cast<uint32_t>(replyBytes) && unitBytes > 0) {
    // A reply of whole units, cut short: the whole units that came are taken, the rest may
    // still come and is left to the next exchange's drain.
    repliesOutstanding = true;
    const int waiting = static_cast<int>(usbRxCount);
    const int r = waiting > 0 ? Read_USB_Buffer(waiting) : 0;
    if (r < 0) {
      exchangeBridgeStatus = -r;
      return fail(Reply::BridgeFailed);
    }
    lastReply = Reply::Missing;
    return r - r % unitBytes;
  }
  if (usbRxCount < static_cast<uint32_t>(replyBytes)) {
    // Part of it, or none: the rest may still come. What came is dropped.
    repliesOutstanding = true;
    if (usbRxCount > 0) {
      const int r = Drain_USB_RX();
      if (r < 0) exchangeBridgeStatus = -r;
    }
    return fail(Reply::Missing);
  }
  const int r = Read_USB_Buffer(replyBytes);
  if (r < 0) {
    exchangeBridgeStatus = -r;
    return fail(Reply::BridgeFailed);
  }
  if (r < replyBytes) {
    repliesOutstanding = true;
    return fail(Reply::Missing);
  }

  // 4. Nothing beyond it.
  if (Get_USB_QueueStatus() != FT_OK) {
    exchangeBridgeStatus = usbLastError;
    return fail(Reply::BridgeFailed);
  }
  if (usbRxCount > 0) {
    repliesOutstanding = true;
    return fail(Reply::Missing);
  }
  lastReply = Reply::Whole;
  return replyBytes;
}

int TZYBASIC::Send(std::initializer_list<uint8_t> bytes) {
  int r = 0;
  for (uint8_t b : bytes) r = Write_USB_Byte(b);
  return r;
}

}  // namespace zerin
