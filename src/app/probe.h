#pragma once

#include <string>

#include "usb/bridge.h"

namespace zerin {

struct ProbeOptions {
  bool tables = false;    // print the wave table, calibration points and channel parameters
  bool read = false;      // read every channel once
  bool diagnose = false;  // every device: permission, holder, latency, one exchange of each kind
};

bool takeProbeOption(const std::string& arg, ProbeOptions& options);
const char* probeExtraUsage();
const char* probeExtraHelp();

// Probes the opened device behind `handle`: handshake, identity, EEPROM header (and the
// options' extras). Closes the device. Returns the program's exit status.
int runProbe(int device, FT_HANDLE handle, const ProbeOptions& options);

}  // namespace zerin
