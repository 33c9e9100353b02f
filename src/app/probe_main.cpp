// zerin-probe: the first thing to run to see that a meter answers. Lists the bridge devices,
// opens one, runs the handshake and prints the module's identity and EEPROM header.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/probe.h"
#include "app/probe_diagnose.h"
#include "instruments/zybasic.h"
#include "simulator/backend.h"
#include "usb/link.h"
#include "usb/version.h"

using namespace zerin;

namespace {

void usage() {
  std::printf(
      "usage: zerin-probe [--simulate N] [--port PATH:DESCRIPTION:SERIAL]... [--line-rate N] "
      "[--device N]%s\n"
      "  --simulate N   use N simulated meters instead of the serial bridges\n"
      "  --port PORT    a serial port outside sysfs, named with its description and serial\n"
      "                 number (repeatable; split at the last two colons)\n"
      "  --line-rate N  the line rate of serial ports (default 921600; UART-type bridges only)\n"
      "  --device N     open bridge device N (default: the first one)\n"
      "  --version      the program's version\n"
      "%s",
      probeExtraUsage(), probeExtraHelp());
}

// The command line; -1 to go on, else the exit status (the help shown, or a wrong option).
int parseArgs(const std::vector<std::string>& args, BackendOptions& backend, ProbeOptions& probe,
              int& device) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string error;
    if (takeBackendOption(args, i, backend, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "zerin-probe: %s\n", error.c_str());
        return 2;
      }
    } else if (args[i] == "--device" && i + 1 < args.size()) {
      device = std::atoi(args[++i].c_str());
    } else if (args[i] == "--help" || args[i] == "-h") {
      usage();
      return 0;
    } else if (args[i] == "--version") {
      std::printf("zerin-probe %s\n", GetAppVersion().c_str());
      return 0;
    } else if (!takeProbeOption(args[i], probe)) {
      std::fprintf(stderr, "zerin-probe: unknown option '%s'\n", args[i].c_str());
      usage();
      return 2;
    }
  }
  return -1;
}

// The bridge devices, one a line, with why one cannot be opened.
void listDevices() {
  GetFTDeviceCount();
  std::printf("Bridge devices: %u\n", usbDeviceCount);
  for (int i = 0; i < static_cast<int>(usbDeviceCount); ++i) {
    GetFTDeviceSerialNo(i);
    const std::string serial = usbListText;
    GetFTDeviceDescription(i);
    const std::string problem = AccessText(bridge().deviceState(static_cast<uint32_t>(i)));
    std::printf("  %d  %-16s  %s%s%s\n", i, serial.c_str(), usbListText.c_str(),
                problem.empty() ? "" : "  ", problem.c_str());
  }
}

// Bridge device `device` opened and probed; the exit status.
int probeDevice(int device, const ProbeOptions& probe) {
  if (usbDeviceCount == 0) {
    std::printf("No bridge device is attached.\n");
    return 1;
  }
  if (device < 0 || device >= static_cast<int>(usbDeviceCount)) {
    std::printf("There is no bridge device %d.\n", device);
    return 1;
  }
  usbCurrentDevice = device;
  if (Open_USB_Device() != FT_OK) {
    const std::string problem = AccessText(bridge().deviceState(static_cast<uint32_t>(device)));
    std::printf("Device %d cannot be opened (status %d): %s.\n", device, usbLastError,
                problem.empty() ? "it may be in use by another program" : problem.c_str());
    return 1;
  }
  return runProbe(device, usbCurrentHandle, probe);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  BackendOptions backend;
  ProbeOptions probe;
  int device = 0;
  if (const int status = parseArgs(args, backend, probe, device); status >= 0) return status;

  std::string error;
  std::unique_ptr<Bridge> bridgeImpl = makeBridge(backend, error);
  if (!bridgeImpl) {
    std::fprintf(stderr, "zerin-probe: %s\n", error.c_str());
    return 2;
  }
  setBridge(bridgeImpl.get());

  std::printf("zerin-probe %s\n", GetAppVersion().c_str());
  int status = 0;
  if (probe.diagnose) {
    status = runDiagnosis(stdout);
  } else {
    listDevices();
    status = probeDevice(device, probe);
  }
  setBridge(nullptr);
  return status;
}
