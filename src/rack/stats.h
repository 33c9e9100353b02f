// Running statistics per channel slot.
#pragma once

#include <array>

namespace zerin {

struct TStatRecord {
  double ave = 0;
  double sum = 0;  // recorded values of the selected mode since the sample number was last 0
  double min = 0;  // (dBm, or dB in relative mode)
  double max = 0;
  int nanCount = 0;  // indexed by the channel number within a meter
};

using TStats = std::array<TStatRecord, 385>;

// sum 0, min 99.99, max -99.99 for slots 0 .. totalChannels - 1; ave and nanCount untouched.
void ResetStats(TStats& stats, int totalChannels);

// One sample n of a slot: v is the recorded value (dBm, or dB in relative mode). min, max, sum
// and average all follow v, so that the three figures of a row are on one scale; the average
// is over every sample since n was 0.
void UpdateStats(TStatRecord& s, double v, int n);

}  // namespace zerin
