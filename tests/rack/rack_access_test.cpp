// The rack's status lines and messages for devices that will not open, or whose latency timer
// cannot be set: the user learns why and what it costs, and no other device is opened in place
// of the one selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rack/rack.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

class RackAccessTest : public testing::SimRackTest {};

bool anyHas(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(RackAccessTest, StatusLinesSayWhyAndWhatItCosts) {
  struct Case {
    const char* name;
    bool noPermission;
    int lockedLatencyMs;
    DeviceRack::OpenResult result;
    std::vector<std::string> memo;  // parts of status lines
    std::string message;            // the information message, "" for none
  };
  const Case cases[] = {
      {"free", false, 0, DeviceRack::OpenResult::Opened, {"OPM-Init [0] device:0 = 0"}, ""},
      {"no permission",
       true,
       0,
       DeviceRack::OpenResult::Opened,
       {"Device 0: no permission to open simulated meter 0: join the group \"dialout\""},
       "Device 0 cannot be opened: no permission to open simulated meter 0: join the group "
       "\"dialout\""},
      {"latency timer stays at 16 ms",
       false,
       16,
       DeviceRack::OpenResult::Opened,
       {"OPM-Init [0] device:0 = 4",
        "Device 0: Latency timer 16 ms, and this user may not lower it: every reply may wait up "
        "to 16 ms"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBridge sim;
    setBridge(&sim);
    prompts.asked.clear();
    for (const char* serial : {"ZR000001", "ZR000002"}) {
      sim::MeterConfig config;
      config.serialNumber = serial;
      sim.add(config);
    }
    sim.device(0).noPermission = c.noPermission;
    sim.device(0).lockedLatencyMs = c.lockedLatencyMs;
    std::vector<std::string> memo;
    DeviceRack rack;
    const DeviceSelection selection{2, {0, 1}};
    EXPECT_EQ(rack.OpenDevices(selection, [&](const std::string& l) { memo.push_back(l); }),
              c.result);
    for (const auto& part : c.memo) EXPECT_TRUE(anyHas(memo, part)) << part;
    std::vector<std::string> messages;
    for (const auto& a : prompts.asked) messages.push_back(a.text);
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty()) << messages.front();
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // Each slot holds the device selected for it, and a device that did not open holds none.
    const int expected = c.noPermission ? 1 : 2;
    EXPECT_EQ(rack.USBDevices, expected);
    EXPECT_EQ(rack.meter(0)->serialNumberUSB, c.noPermission ? "ZR000002" : "ZR000001");
    EXPECT_EQ(sim.openHandles(), static_cast<size_t>(expected));
    rack.CloseAll();
    setBridge(&bridge);
  }
}

}  // namespace
}  // namespace zerin
