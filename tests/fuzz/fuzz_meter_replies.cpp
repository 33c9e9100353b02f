// Fuzz target for what meters send: the link and the driver talk to a bridge stand-in whose
// every reply is shaped by the input (whole, cut short, too long, missing, after the read
// time-out, behind stray bytes, or over a line that still carries older bytes) during the
// opening, the table load, readouts and a bulk transfer. Beside no crash and no hang (the clock
// is a fake one, so every wait ends), no value may be decoded from a reply that was not whole
// and well formed: whatever the driver takes as read must be exactly the bytes of a reply of
// the right length that came alone on a quiet line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "instruments/commands.h"
#include "instruments/usbopm.h"
#include "seams/clock.h"
#include "usb/link.h"

namespace {

using namespace zerin;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_meter_replies: %s\n", what);
    std::abort();
  }
}

// What the stand-in sent for the last command with a given code.
struct Sent {
  std::vector<uint8_t> bytes;
  bool wellFormed = false;  // exactly its length, in time, alone on a quiet line
  bool quietAlone = false;  // alone on a quiet line and in time (whole or cut short)
};

class LineStandIn final : public Bridge {
 public:
  LineStandIn(const uint8_t* data, size_t size, FakeClock& clock)
      : data_(data), size_(size), clock_(clock) {}

  std::map<uint8_t, Sent> sent;
  int malformed = 0;  // replies that were not well formed, so far

  FT_STATUS deviceCount(uint32_t& count) override {
    count = 1;
    return FT_OK;
  }
  FT_STATUS serialNumber(uint32_t, std::string& text) override {
    text = "FZ000001";
    return FT_OK;
  }
  FT_STATUS description(uint32_t, std::string& text) override {
    text = "Elmar";
    return FT_OK;
  }
  FT_STATUS open(uint32_t, FT_HANDLE& handle) override {
    handle = 1;
    return FT_OK;
  }
  FT_STATUS close(FT_HANDLE) override { return FT_OK; }
  FT_STATUS purge(FT_HANDLE, uint32_t mask) override {
    if (mask & FT_PURGE_RX) {
      while (!line_.empty() && line_.front().first <= clock_.monotonicMicros()) line_.pop_front();
    }
    return FT_OK;
  }
  FT_STATUS setLatencyTimer(FT_HANDLE, uint8_t) override { return FT_OK; }
  FT_STATUS setTimeouts(FT_HANDLE, uint32_t readMs, uint32_t) override {
    readMs_ = readMs;
    return FT_OK;
  }
  FT_STATUS queueStatus(FT_HANDLE, uint32_t& rx) override {
    rx = arrived();
    return FT_OK;
  }
  FT_STATUS read(FT_HANDLE, uint8_t* buffer, uint32_t n, uint32_t& got) override {
    const uint64_t end = clock_.monotonicMicros() + uint64_t{readMs_} * 1000;
    got = 0;
    for (;;) {
      while (got < n && !line_.empty() && line_.front().first <= clock_.monotonicMicros()) {
        buffer[got++] = line_.front().second;
        line_.pop_front();
      }
      if (got >= n || clock_.monotonicMicros() >= end) return FT_OK;
      clock_.sleepMicros(1000);
    }
  }
  FT_STATUS write(FT_HANDLE, const uint8_t* buffer, uint32_t n, uint32_t& written) override {
    written = n;
    if (n == 0) return FT_OK;
    const int length = replyLength(buffer, n);
    if (length <= 0) return FT_OK;
    answer(buffer[0], length);
    return FT_OK;
  }
  bool needsSettlingPauses() const override { return false; }

 private:
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t arrived() const {
    uint32_t k = 0;
    for (const auto& b : line_)
      if (b.first <= clock_.monotonicMicros()) ++k;
    return k;
  }
  static int replyLength(const uint8_t* b, uint32_t n) {
    switch (b[0]) {
      case cmd::kEepromRead.code:
        return n > 1 ? b[1] : 2;
      case cmd::kStatus.code:
        return n > 1 && b[1] >= 0x10 && b[1] <= 0x1F ? 16 : 1;
      case cmd::kChannelBuffer.code:
        return 96;
      case cmd::kBulk.code:
        return 3600;
      default:
        break;
    }
    static const cmd::Command kTable[] = {
        cmd::kSingleReading, cmd::kTemperature,   cmd::kChecksum,      cmd::kModuleId,
        cmd::kStore,         cmd::kReadWaveTable, cmd::kReadCalPoints, cmd::kReadParameters,
        cmd::kBusy,          cmd::kHandshake,
    };
    for (const cmd::Command& c : kTable)
      if (c.code == b[0]) return c.reply;
    return 0;
  }
  // The reply to `code`, shaped by the input.
  void answer(uint8_t code, int length) {
    const uint8_t shape = next();
    const bool quiet = line_.empty();
    uint64_t at = clock_.monotonicMicros() + (next() % 4) * 500;
    int n = length;
    int stray = 0;
    switch (shape % 8) {
      case 0:
      case 1:
      case 2:
        break;  // whole
      case 3:
        n = next() % length;  // cut short
        break;
      case 4:
        n = length + 1 + next() % 3;  // too long
        break;
      case 5:
        n = 0;  // missing
        break;
      case 6:
        at += (uint64_t{readMs_} + 20) * 1000;  // after the time-out
        break;
      case 7:
        stray = 1 + next() % 3;  // stray bytes first
        break;
    }
    Sent s;
    s.wellFormed = quiet && shape % 8 <= 2 && n == length;
    s.quietAlone = quiet && (shape % 8 <= 3 || shape % 8 == 5);
    if (!s.wellFormed) ++malformed;
    for (int i = 0; i < stray; ++i) line_.emplace_back(at, next());
    for (int i = 0; i < n; ++i) {
      // The content: from the input, but replies that carry an echo mostly carry the right one.
      uint8_t b = next();
      if (i == 0 &&
          (code == cmd::kSingleReading.code || code == cmd::kTemperature.code ||
           code == cmd::kHandshake.code) &&
          (b & 7) != 0)
        b = code;
      s.bytes.push_back(b);
      line_.emplace_back(at, b);
    }
    sent[code] = s;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  FakeClock& clock_;
  uint32_t readMs_ = 200;
  std::deque<std::pair<uint64_t, uint8_t>> line_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeClock clock;
  ScopedClock clockGuard(clock);
  ResetUSBLink();
  LineStandIn line(data, size, clock);
  setBridge(&line);
  {
    TUSBOPM meter;
    usbCurrentDevice = 0;
    Open_USB_Device();
    meter.USBHandle = usbCurrentHandle;
    const uint64_t start = clock.monotonicMillis();
    if (meter.Init() >= 0) {
      const int before = line.malformed;
      const int load = meter.LoadModuleParameters();
      check(load != 1 || line.malformed == before, "tables taken from a reply not well formed");
      for (int i = 0; i < 3; ++i) {
        const int r = meter.GetChannelBuffer();
        (void)r;
        const Sent& s = line.sent[cmd::kChannelBuffer.code];
        for (int c = 0; c < meter.readoutRecords; ++c) {
          if (!meter.recordValid[c]) continue;
          check(s.wellFormed && meter.byteCountGetChannel <= static_cast<int>(s.bytes.size()),
                "a channel record decoded from a reply not well formed");
          check(meter.chBuffer[c].adcValue == (s.bytes[4 * c] | s.bytes[4 * c + 1] << 8),
                "a channel record that is not the bytes sent");
        }
      }
      int adc = 0, gain = 0, mode = 0;
      if (meter.ReadAnalog(0, adc, gain, mode) >= 0) {
        const Sent& s = line.sent[cmd::kSingleReading.code];
        check(s.wellFormed && s.bytes[0] == cmd::kSingleReading.code,
              "a single reading from a reply not well formed");
        check(adc == (s.bytes[1] | s.bytes[2] << 8), "a single reading not the bytes sent");
      }
      int raw = 0;
      if (meter.ReadTemperature(raw) > 0) {
        const Sent& s = line.sent[cmd::kTemperature.code];
        check(s.wellFormed && s.bytes[0] == cmd::kTemperature.code,
              "a temperature from a reply not well formed");
        check(raw == (s.bytes[1] | s.bytes[2] << 8), "a temperature not the bytes sent");
      }
      static TBuffer block;
      const int n = meter.GetBulk(0, block);
      // A block cut short is taken by whole scans (the meter had no more buffered); on a quiet
      // line they are exactly the bytes sent.
      if (n > 0 && line.sent[cmd::kBulk.code].quietAlone) {
        const Sent& s = line.sent[cmd::kBulk.code];
        check(static_cast<size_t>(n) <= s.bytes.size(), "bulk bytes that were not sent");
        for (int i = 0; i < n; ++i) check(block[i] == s.bytes[i], "bulk bytes changed");
      }
    }
    check(clock.monotonicMillis() - start < 10 * 60 * 1000, "a wait without end");
  }
  setBridge(nullptr);
  ResetUSBLink();
  return 0;
}
