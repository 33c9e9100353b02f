// A test fixture with a simulated rack behind the real link, on a fake clock, with scripted
// operator prompts. Every test starts from fresh link state.
#pragma once

#include <gtest/gtest.h>

#include "seams/clock.h"
#include "seams/prompts.h"
#include "simulator/sim_bridge.h"
#include "usb/link.h"

namespace zerin::testing {

class SimRackTest : public ::testing::Test {
 protected:
  SimRackTest() : clockGuard_(clock), promptsGuard_(prompts) {
    ResetUSBLink();
    setBridge(&bridge);
  }
  ~SimRackTest() override {
    setBridge(nullptr);
    ResetUSBLink();
  }

  // Adds a meter and returns its device index.
  size_t addMeter(sim::MeterConfig config = {}) {
    const size_t i = bridge.add(config);
    bridge.meter(i).keepLog(kLogBytes);
    return i;
  }
  static constexpr size_t kLogBytes = 1 << 20;

  // Opens device `index` through the link; returns the handle (0 on failure).
  FT_HANDLE openDevice(int index) {
    usbCurrentDevice = index;
    return Open_USB_Device() == FT_OK ? usbCurrentHandle : 0;
  }

  FakeClock clock;
  ScriptedPrompts prompts;
  SimBridge bridge;

 private:
  ScopedClock clockGuard_;
  ScopedPrompts promptsGuard_;
};

}  // namespace zerin::testing
