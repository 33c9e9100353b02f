// A run's fixture: one noiseless simulated meter opened into a rack with channels 2 and 4
// ticked, its acquisition, and a folder of the test's own for the files the run writes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "run/acquisition.h"
#include "support/sim_fixture.h"

namespace zerin::testing {

class TwoChannelRackTest : public SimRackTest {
 protected:
  // Opens the meter and makes the folder `<temp>/<prefix>-<pid>`.
  void openRack(const std::string& prefix) {
    auto config = simulatedRack(1)[0];
    for (auto& s : config.channelSignals) s.noiseDb = 0;
    addMeter(config);
    ASSERT_EQ(rack.OpenDevices({1, {0}}, [](const std::string&) {}),
              DeviceRack::OpenResult::Opened);
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = g == 1 || g == 3;
    map.Fill();
    dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }

  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  std::filesystem::path dir;
};

}  // namespace zerin::testing
