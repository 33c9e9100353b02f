// The simulated racks of the cycle benchmarks: sixteen meters of 24 channels, every channel
// ticked. By default with no line rate and no latency, so that what a cycle costs is the host's
// own work; or with the meters' own line and latency timer, and a reply delay of their own.
#pragma once

#include <cstdint>
#include <string>

#include "rack/sample_table.h"
#include "run/acquisition.h"
#include "simulator/sim_bridge.h"

namespace zerin {

struct BenchRackShape {
  bool hostOnly = true;           // no line rate, no latency
  uint32_t replyDelayMicros = 0;  // each reply waits this long in the meter
  bool table = false;             // the data table on
};

struct BenchRack {
  static constexpr int kMeters = 16;
  using Shape = BenchRackShape;
  explicit BenchRack(Shape shape = {}) {
    ResetUSBLink();
    for (auto c : simulatedRack(kMeters)) {
      if (shape.hostOnly) {
        c.lineBaud = 0;  // every reply is at the host at once
        c.latencyMs = 0;
      }
      c.replyDelayMicros = shape.replyDelayMicros;
      bridge.add(c);
    }
    setBridge(&bridge);
    DeviceSelection sel{kMeters, {}};
    for (int i = 0; i < kMeters; ++i) sel.selection.push_back(i);
    opened = rack.OpenDevices(sel, [](const std::string&) {}) == DeviceRack::OpenResult::Opened;
    if (shape.hostOnly)
      for (int i = 0; i < kMeters; ++i) bridge.meter(i).setLatencyTimer(0);  // not the host's 2 ms
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
    map.Fill();
    if (shape.table) {
      table.setColumns(rack.totalChannels);
      acq.table = &table;
    }
  }
  ~BenchRack() {
    rack.CloseAll();
    setBridge(nullptr);
    ResetUSBLink();
  }
  BenchRack(const BenchRack&) = delete;
  BenchRack& operator=(const BenchRack&) = delete;

  SimBridge bridge;
  DeviceRack rack;
  ChannelMap map{rack};
  SampleTable table;
  Acquisition acq{rack, map};
  bool opened = false;
};

// What a cycle costs the host.
struct HostCostRack : BenchRack {
  HostCostRack() : BenchRack(Shape{}) {}
};

}  // namespace zerin
