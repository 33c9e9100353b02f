// What a run keeps per channel beyond one sample: the sample count, the last valid absolute power
// per channel number and the running statistics. The live cycle writes them; the bulk view, its
// export and the scope trace read and update the same history.
#pragma once

#include <array>

#include "rack/stats.h"

namespace zerin {

struct ChannelHistory {
  int sampleCount = 0;
  // The last valid absolute power per channel number (shared by the meters, as the bulk view
  // uses it).
  std::array<double, 24> lastAbsPower{};
  TStats stats{};
};

}  // namespace zerin
