// Sixteen simulated meters of 24 channels, every channel ticked, with no line rate and no
// latency: what a cycle then costs is the host's own work.
#pragma once

#include <string>

#include "run/acquisition.h"
#include "simulator/sim_bridge.h"

namespace zerin {

struct HostCostRack {
  HostCostRack() {
    ResetUSBLink();
    for (auto c : simulatedRack(16)) {
      c.lineBaud = 0;  // every reply is at the host at once
      c.latencyMs = 0;
      bridge.add(c);
    }
    setBridge(&bridge);
    DeviceSelection sel;
    sel.usbDevices = 16;
    for (int i = 0; i < 16; ++i) sel.selection.push_back(i);
    rack.OpenDevices(sel, [](const std::string&) {});
    for (int i = 0; i < 16; ++i) bridge.meter(i).setLatencyTimer(0);  // not the host's 2 ms
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
    map.Fill();
  }
  ~HostCostRack() {
    rack.CloseAll();
    setBridge(nullptr);
  }
  SimBridge bridge;
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
};

}  // namespace zerin
