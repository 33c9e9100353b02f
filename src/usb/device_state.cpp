#include "usb/device_state.h"

namespace zerin {

std::string AccessText(const DeviceState& state) {
  switch (state.access) {
    case DeviceAccess::Free:
      return {};
    case DeviceAccess::Missing:
      return "gone (" + state.node + " no longer exists)";
    case DeviceAccess::InUse:
      return state.holder.empty() ? "in use" : "in use by " + state.holder;
    case DeviceAccess::NoPermission:
      return "no permission to open " + state.node +
             (state.advice.empty() ? std::string() : ": " + state.advice);
  }
  return {};
}

std::string LatencyCostText(int ms) {
  const std::string t = std::to_string(ms);
  return "Latency timer " + t + " ms, and this user may not lower it: every reply may wait up to " +
         t + " ms in the bridge instead of about 1 ms. The udev rule sets 1 ms at plug-in: " +
         "sudo scripts/install-udev-rule (README, \"Hardware\").";
}

}  // namespace zerin
