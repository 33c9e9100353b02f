#include "app/probe.h"

#include <cstdio>

#include "instruments/zybasic.h"

namespace zerin {

bool takeProbeOption(const std::string&, ProbeOptions&) { return false; }
const char* probeExtraUsage() { return ""; }
const char* probeExtraHelp() { return ""; }

int runProbe(int device, FT_HANDLE handle, const ProbeOptions&) {
  TZYBASIC meter;
  meter.deviceIndex = device;
  meter.USBHandle = handle;
  const int init = meter.Init();
  std::printf("Device %d opened (handle %X)\n", device, handle);
  std::printf("Init: %d%s\n", init, init == 0 ? " (ready)" : "");
  if (!meter.initDone) {
    std::printf("The meter did not answer the handshake.\n");
    return 1;
  }
  meter.LoadModuleParameters();
  std::printf("Module id: %d\n", meter.mfgFW_ID);
  std::printf("Firmware revision: %d\n", meter.mfgFWRevision);
  std::printf("EEPROM words:");
  for (uint16_t addr = 0; addr <= 14; addr += 2)
    std::printf(" [%u]=%u", addr, meter.EEReadWord(addr));
  std::printf("\n");
  std::printf("Checksum test: %s\n", meter.CheckSumTest() ? "passed" : "FAILED");
  return 0;
}

}  // namespace zerin
