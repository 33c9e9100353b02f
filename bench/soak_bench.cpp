// Soak: a continuous live run of 16 simulated meters (384 channels, every one measured, the CSV
// data file on) on the system clock, lines timed like real bridges, for a given time (600 s by
// default). Prints the resident size every 30 s and, at the end, the first and last figures
// and the growth per minute after the first minute: it must stay flat.
//
//   zerin-bench-soak [seconds]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "simulator/sim_bridge.h"

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zerin;
  using Steady = std::chrono::steady_clock;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;

  ResetUSBLink();
  SimBridge bridge;
  for (const auto& c : simulatedRack(16)) bridge.add(c);
  setBridge(&bridge);
  DeviceRack rack;
  DeviceSelection sel;
  sel.usbDevices = 16;
  for (int i = 0; i < 16; ++i) sel.selection.push_back(i);
  if (rack.OpenDevices(sel, [](const std::string&) {}) != DeviceRack::OpenResult::Opened) {
    std::fprintf(stderr, "the simulated rack did not open\n");
    return 1;
  }
  for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
  ChannelMap map(rack);
  map.Fill();
  Acquisition acq(rack, map);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zerin-soak-" + std::to_string(getpid()) + ".csv"))
          .string();
  CsvRecordSink csv(path, rack, map);
  csv.Restart();
  csv.WriteColumnTitles("");
  acq.record = &csv;

  const auto start = Steady::now();
  auto nextReport = start;
  long firstMinute = -1, last = -1;
  long cycles = 0;
  std::printf("   s   cycles   RSS KiB\n");
  for (;;) {
    const auto now = Steady::now();
    const double t = std::chrono::duration<double>(now - start).count();
    if (now >= nextReport) {
      last = residentKiB();
      if (t >= 60 && firstMinute < 0) firstMinute = last;
      std::printf("%4.0f %8ld %9ld\n", t, cycles, last);
      std::fflush(stdout);
      nextReport += std::chrono::seconds(30);
    }
    if (t >= seconds) break;
    acq.AcquireOnce();
    ++cycles;
  }
  const double minutes = seconds / 60.0 - 1;
  std::printf("cycles %ld (%.1f per second), RSS after 1 min %ld KiB, at the end %ld KiB", cycles,
              cycles / static_cast<double>(seconds), firstMinute, last);
  if (firstMinute > 0 && minutes > 0)
    std::printf(", growth %.1f KiB per minute", (last - firstMinute) / minutes);
  std::printf("\n");
  rack.CloseAll();
  setBridge(nullptr);
  std::filesystem::remove(path);
  return 0;
}
