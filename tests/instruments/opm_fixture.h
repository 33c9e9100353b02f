// Power meter tests: simulated meters behind the real link, opened into TUSBOPM drivers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "instruments/usbopm.h"
#include "support/sim_fixture.h"

namespace zerin::testing {

using Bytes = std::vector<uint8_t>;

class OpmTest : public SimRackTest {
 protected:
  // Adds a meter, opens it into a new driver and runs Init (and the module load when `load`).
  TUSBOPM& attach(sim::MeterConfig config = {}, bool load = true) {
    const size_t index = addMeter(config);
    auto opm = std::make_unique<TUSBOPM>();
    opm->deviceIndex = static_cast<int>(index);
    opm->USBHandle = openDevice(static_cast<int>(index));
    EXPECT_NE(opm->USBHandle, 0u);
    EXPECT_EQ(opm->Init(), 0);
    if (load) {
      EXPECT_EQ(opm->LoadModuleParameters(), 1);
    }
    meters_.push_back(std::move(opm));
    return *meters_.back();
  }

  sim::SimMeter& meter(size_t i = 0) { return bridge.meter(i); }

  // The bytes the meter received since its log was last cleared.
  Bytes sent(size_t i = 0) { return bridge.meter(i).received; }

  // How often `pattern` occurs in `bytes`.
  static int occurrences(const Bytes& bytes, const Bytes& pattern) {
    int n = 0;
    for (auto it = bytes.begin();
         (it = std::search(it, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++it)
      ++n;
    return n;
  }

 private:
  std::vector<std::unique_ptr<TUSBOPM>> meters_;
};

}  // namespace zerin::testing
