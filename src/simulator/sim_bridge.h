// The sim backend: simulated meters inside the process, behind the bridge interface, so the
// real link and driver always run. Each device can be held by another program (it lists as
// "in use" and cannot be opened) or vanish and come back (its open handles fail with an I/O
// error, and it is missing from the list while gone).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "simulator/sim_meter.h"
#include "usb/bridge.h"

namespace zerin {

struct SimDevice {
  std::shared_ptr<sim::SimMeter> meter;
  bool heldByOther = false;
  bool noPermission = false;  // lists, but this user may not open it
  int lockedLatencyMs = 0;    // > 0: the latency timer stays at this and cannot be set
  bool present = true;
  int failWrites = 0;           // the next this many writes fail with an I/O error
  int failReads = 0;            // the next this many reads fail with an I/O error
  uint64_t replugAtMicros = 0;  // > 0: a planned fault unplugged it; back at this time
};

class SimBridge final : public Bridge {
 public:
  static constexpr size_t kMaxDevices = 32;
  // A meter whose planned fault made its bridge vanish comes back this long afterwards.
  static constexpr uint64_t kReplugMs = 1500;

  // Adds a meter; returns its device index (its position among the present devices).
  size_t add(const sim::MeterConfig& config);
  size_t size() const { return devices_.size(); }
  SimDevice& device(size_t i) { return devices_.at(i); }
  sim::SimMeter& meter(size_t i) { return *devices_.at(i).meter; }
  // A device vanishes (unplugged): open handles fail, the list skips it.
  void unplug(size_t i);
  // It comes back under the same serial number, with a fresh meter state.
  void plugBack(size_t i);
  // The meter behind a handle, or nullptr.
  sim::SimMeter* meterOf(FT_HANDLE h);
  size_t openHandles() const { return handles_.size(); }

  FT_STATUS deviceCount(uint32_t& count) override;
  FT_STATUS serialNumber(uint32_t index, std::string& text) override;
  FT_STATUS description(uint32_t index, std::string& text) override;
  FT_STATUS open(uint32_t index, FT_HANDLE& handle) override;
  FT_STATUS close(FT_HANDLE handle) override;
  FT_STATUS purge(FT_HANDLE handle, uint32_t mask) override;
  FT_STATUS setLatencyTimer(FT_HANDLE handle, uint8_t ms) override;
  FT_STATUS setTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override;
  FT_STATUS queueStatus(FT_HANDLE handle, uint32_t& rxBytes) override;
  FT_STATUS read(FT_HANDLE handle, uint8_t* buffer, uint32_t n, uint32_t& got) override;
  FT_STATUS write(FT_HANDLE handle, const uint8_t* buffer, uint32_t n, uint32_t& written) override;
  bool needsSettlingPauses() const override { return false; }
  DeviceState deviceState(uint32_t index) override;

 private:
  struct Open {
    size_t device;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
    uint8_t latencyMs = 16;
    bool dead = false;  // the device vanished while this handle was open
  };
  // Plugs back the devices whose planned absence is over.
  void replugDue();
  // Maps a list index (present devices only) to a device number.
  SimDevice* listed(uint32_t index, size_t* number = nullptr);
  Open* find(FT_HANDLE h);

  std::vector<SimDevice> devices_;
  std::vector<sim::MeterConfig> configs_;
  std::map<FT_HANDLE, Open> handles_;
  FT_HANDLE next_ = 0x1000;
};

// The rack `--simulate N` starts: N meters with descriptions, serial numbers and models of our
// choosing (the four supported descriptions in turn, 24 channels each: products 420, 420,
// 1260 and 445, so both conversion paths run), on lines like a real bridge's.
std::vector<sim::MeterConfig> simulatedRack(int n);

// Gives each planned fault to its meter; false with `error` set when a meter is not there.
bool planFaults(SimBridge& bridge, const std::vector<sim::RackFault>& faults, std::string& error);

}  // namespace zerin
