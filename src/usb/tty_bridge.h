// The Linux bridge backend: FTDI bridges bound to the kernel's serial driver, found through
// sysfs, plus serial ports named on the command line. Each port is opened as a raw tty with an
// exclusive flock and TIOCEXCL.
//
// Listing opens no port (an open toggles the control lines and disturbs the meter behind it).
// A port another program holds (its lock file in /run/lock, a lock on the node, or a process
// with it open: see port_holders.h) lists its serial number and description as unavailable
// ("in use" in the link) and does not open. A port this user may not open still lists (sysfs
// is readable by all); deviceState() says so and how to get the permission.
//
// Enumeration: <sysRoot>/bus/usb-serial/devices/ttyUSBn links to the port's folder under the
// USB interface folder; the nearest folder above it with an idVendor file is the USB device
// (idVendor 0403, product = description, serial = serial number). A bridge with more than one
// interface (FT2232, FT4232) lists each port with the interface's letter appended, as the
// vendor's library does: serial "FT1234A", description "Dual RS232 A". The port's
// latency_timer sits in the port folder (or beside it). The device node is <devDir>/ttyUSBn.
// Ports are listed by their number, then the explicit ports in the order given.
//
// Time-outs: read() and write() wait at most the time-outs set by setTimeouts() (200 ms each
// until then); 0 means "do not wait". A device that disappears (hang-up, I/O error, node
// removed) makes every later call on its handle return FT_IO_ERROR; close() still releases it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "usb/bridge.h"
#include "usb/port_holders.h"

namespace zerin {

// A serial port given by hand: its device path and the texts the listing shows for it.
struct ExplicitPort {
  std::string path;
  std::string description;
  std::string serial;
  bool operator==(const ExplicitPort&) const = default;
};

// Parses "PATH:DESCRIPTION:SERIAL", split at the last two colons (the path may hold colons,
// the description and serial number may not). On bad input (a colon missing, a field empty)
// returns false with `error` naming the argument and what is wrong; `port` is then untouched.
bool parsePortArgument(std::string_view text, ExplicitPort& port, std::string& error);

class TtyBridge final : public Bridge {
 public:
  explicit TtyBridge(std::string sysRoot = "/sys", std::vector<ExplicitPort> explicitPorts = {},
                     std::string devDir = "/dev", HolderFolders holderFolders = {});
  ~TtyBridge() override;
  TtyBridge(const TtyBridge&) = delete;
  TtyBridge& operator=(const TtyBridge&) = delete;

  // Rescans sysfs; the index of every later call refers to this listing.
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
  DeviceState deviceState(uint32_t index) override;
  // Each open port is its own descriptor and its own entry of the open table.
  bool independentHandles() const override { return true; }

  // The line rate set on every port opened from now on (see makeRaw in the source for why
  // 921 600 is the default). False, and nothing changed, for a rate the system does not name.
  bool setLineRate(int baud);
  static bool lineRateKnown(int baud);

  // One entry of the listing.
  struct Port {
    std::string node;          // device node to open
    std::string description;   // USB product string, or the explicit text
    std::string serial;        // USB serial number, or the explicit text
    std::string latencyTimer;  // sysfs attribute; empty for explicit ports
  };
  // The listing of the last scan (scans once if nothing was scanned yet).
  const std::vector<Port>& ports();

 private:
  struct Open {
    int fd = -1;
    std::string node;
    std::string latencyTimer;
    dev_t device = 0;
    ino_t inode = 0;
    bool tty = false;
    bool gone = false;
    uint32_t readMs = 200;
    uint32_t writeMs = 200;
  };

  void scan();
  const Port* port(uint32_t index);
  bool heldHere(const std::string& node) const;
  std::string holder(const std::string& node);
  FT_STATUS listingText(uint32_t index, std::string& text, bool serial);
  Open* find(FT_HANDLE handle);
  FT_STATUS lost(Open& o);

  std::string sysRoot_;
  std::vector<ExplicitPort> explicitPorts_;
  std::string devDir_;
  PortHolderFinder holders_;
  int lineRate_ = 921600;
  std::vector<Port> ports_;
  bool scanned_ = false;
  std::map<FT_HANDLE, Open> open_;
  FT_HANDLE nextHandle_ = 1;
};

}  // namespace zerin
