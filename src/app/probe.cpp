#include "app/probe.h"

#include <cstdio>

#include "app/probe_meter.h"
#include "instruments/usbopm.h"

namespace zerin {

bool takeProbeOption(const std::string& arg, ProbeOptions& options) {
  if (arg == "--tables") {
    options.tables = true;
    return true;
  }
  if (arg == "--diagnose") {
    options.diagnose = true;
    return true;
  }
  if (arg == "--read") {
    options.read = true;
    return true;
  }
  return false;
}

const char* probeExtraUsage() { return " [--tables] [--read] [--diagnose]"; }

const char* probeExtraHelp() {
  return "  --tables       print the wave table, calibration points and channel parameters\n"
         "  --read         read every channel once: status, ADC value, gain, power in dBm\n"
         "  --diagnose     for every device: may this user open it, who holds it, its latency\n"
         "                 timer; then one exchange of each kind with its round-trip time\n";
}

int runProbe(int device, FT_HANDLE handle, const ProbeOptions& options) {
  TUSBOPM meter;
  meter.deviceIndex = device;
  meter.USBHandle = handle;
  const int init = meter.Init();
  std::printf("Device %d opened (handle %X)\n", device, handle);
  std::printf("Init: %d%s\n", init, init == 0 ? " (ready)" : "");
  if (!meter.TZYBASIC::initDone) {
    std::printf("The meter did not answer the handshake.\n");
    return 1;
  }
  // Identity as every instrument of the family reports it.
  meter.TZYBASIC::LoadModuleParameters();
  std::printf("Module id: %d\n", meter.mfgFW_ID);
  std::printf("Firmware revision: %d\n", meter.mfgFWRevision);
  std::printf("EEPROM words:");
  for (uint16_t addr = 0; addr <= 14; addr += 2)
    std::printf(" [%u]=%u", addr, meter.EEReadWord(addr));
  std::printf("\n");
  std::printf("Checksum test: %s\n", meter.CheckSumTest() ? "passed" : "FAILED");
  if (!options.tables && !options.read) return 0;

  meter.LoadModuleParameters();
  if (options.tables) printMeterTables(meter);
  int status = 0;
  if (options.read && printMeterReadings(meter) != 1) status = 1;
  return status;
}

}  // namespace zerin
