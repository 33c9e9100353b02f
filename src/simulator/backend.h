// Chooses the bridge backend from the programs' options: `--simulate N` (simulated meters in
// the process), `--port PATH:DESCRIPTION:SERIAL` (repeatable, explicit serial ports), or the
// Linux serial bridges found through sysfs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simulator/sim_meter.h"
#include "usb/bridge.h"

namespace zerin {

struct BackendOptions {
  int simulate = -1;  // >= 0: that many simulated meters
  std::vector<std::string> ports;
  std::string sysfsRoot = "/sys";
  int lineRate = 921600;  // `--line-rate N`: serial ports only (see the README, "Hardware")
  // `--simulate-faults PLAN`: simulated meters only.
  std::vector<sim::RackFault> faults;
};

// Takes `--simulate N`, `--simulate=N`, `--simulate-faults PLAN`, `--port X`, `--port=X`,
// `--line-rate N` from args[i];
// returns true (and advances i past a separate value) when the argument was one of them. Bad values
// set `error`.
bool takeBackendOption(const std::vector<std::string>& args, size_t& i, BackendOptions& options,
                       std::string& error, int defaultSimulate = 2);

// nullptr with `error` set when the options cannot be honoured.
std::unique_ptr<Bridge> makeBridge(const BackendOptions& options, std::string& error);

}  // namespace zerin
