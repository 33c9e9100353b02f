// The bridge interface: what the link needs of a USB-to-serial bridge library. Results are the
// bridge vendor's status codes. Backends: SimBridge (simulated meters in the process) and
// TtyBridge (Linux serial ports).
#pragma once

#include <cstdint>
#include <string>

#include "usb/device_state.h"

namespace zerin {

using FT_HANDLE = uint32_t;  // 0 = none
using FT_STATUS = int;

enum : FT_STATUS {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_OTHER_ERROR = 18,
};

enum : uint32_t { FT_PURGE_RX = 1, FT_PURGE_TX = 2 };

class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual FT_STATUS deviceCount(uint32_t& count) = 0;
  virtual FT_STATUS serialNumber(uint32_t index, std::string& text) = 0;
  virtual FT_STATUS description(uint32_t index, std::string& text) = 0;
  // On success `handle` is non-zero.
  virtual FT_STATUS open(uint32_t index, FT_HANDLE& handle) = 0;
  virtual FT_STATUS close(FT_HANDLE handle) = 0;
  virtual FT_STATUS purge(FT_HANDLE handle, uint32_t mask) = 0;
  virtual FT_STATUS setLatencyTimer(FT_HANDLE handle, uint8_t ms) = 0;
  virtual FT_STATUS setTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) = 0;
  virtual FT_STATUS queueStatus(FT_HANDLE handle, uint32_t& rxBytes) = 0;
  // Reads up to n bytes, waiting at most the read time-out for them; `got` may be below n.
  virtual FT_STATUS read(FT_HANDLE handle, uint8_t* buffer, uint32_t n, uint32_t& got) = 0;
  virtual FT_STATUS write(FT_HANDLE handle, const uint8_t* buffer, uint32_t n,
                          uint32_t& written) = 0;
  // Whether a freshly configured bridge needs its settling pauses (real hardware does; the
  // simulated meters in the process are ready at once).
  virtual bool needsSettlingPauses() const { return true; }
  // Whether calls on different open handles may run at the same time on different threads
  // (no device opened, closed or listed meanwhile). A bridge that says no is used from one
  // thread only.
  virtual bool independentHandles() const { return false; }
  // What is known of device `index` without opening it (permission, holder, latency timer).
  virtual DeviceState deviceState(uint32_t index) {
    (void)index;
    return {};
  }
};

// A bridge library with no devices at all.
class NoBridge final : public Bridge {
 public:
  FT_STATUS deviceCount(uint32_t& count) override {
    count = 0;
    return FT_OK;
  }
  FT_STATUS serialNumber(uint32_t, std::string&) override { return FT_DEVICE_NOT_FOUND; }
  FT_STATUS description(uint32_t, std::string&) override { return FT_DEVICE_NOT_FOUND; }
  FT_STATUS open(uint32_t, FT_HANDLE&) override { return FT_DEVICE_NOT_FOUND; }
  FT_STATUS close(FT_HANDLE) override { return FT_INVALID_HANDLE; }
  FT_STATUS purge(FT_HANDLE, uint32_t) override { return FT_INVALID_HANDLE; }
  FT_STATUS setLatencyTimer(FT_HANDLE, uint8_t) override { return FT_INVALID_HANDLE; }
  FT_STATUS setTimeouts(FT_HANDLE, uint32_t, uint32_t) override { return FT_INVALID_HANDLE; }
  FT_STATUS queueStatus(FT_HANDLE, uint32_t& rx) override {
    rx = 0;
    return FT_INVALID_HANDLE;
  }
  FT_STATUS read(FT_HANDLE, uint8_t*, uint32_t, uint32_t& got) override {
    got = 0;
    return FT_INVALID_HANDLE;
  }
  FT_STATUS write(FT_HANDLE, const uint8_t*, uint32_t, uint32_t& written) override {
    written = 0;
    return FT_INVALID_HANDLE;
  }
};

// The bridge the link talks to (a NoBridge until one is installed). Not owned.
Bridge& bridge();
Bridge* setBridge(Bridge* b);

}  // namespace zerin
