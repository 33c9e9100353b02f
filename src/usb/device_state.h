// What a bridge can tell about a device without opening it: whether this user may open it,
// who else holds it, and how its latency timer stands. Opening a serial port toggles its
// control lines and disturbs the meter behind it, so the listing, the selection dialog and the
// probe's diagnosis ask this instead of trying an open.
#pragma once

#include <string>

namespace zerin {

enum class DeviceAccess {
  Free,          // nothing known keeps it from being opened
  InUse,         // another program holds it
  NoPermission,  // this user may not open it
  Missing,       // the device node is gone
};

struct DeviceState {
  DeviceAccess access = DeviceAccess::Free;
  std::string node;              // the device node, when the backend has one
  std::string holder;            // in use: who holds it ("process 1234 (minicom), lock file ...")
  std::string advice;            // in use or no permission: what the user can do about it
  int latencyMs = -1;            // the bridge's latency timer as it stands; -1 when unknown
  bool latencyWritable = false;  // whether this process may set it
};

// "in use by process 1234 (minicom)", "no permission: ...": one phrase for a listing or a
// status line; empty for a free device.
std::string AccessText(const DeviceState& state);

// What a latency timer of `ms` that cannot be lowered costs, as one status line.
std::string LatencyCostText(int ms);

}  // namespace zerin
