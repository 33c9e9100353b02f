// The rate selector of the analysis view and the weighted-average resampler that the view
// (on bucket values) and the export (on single scans) share. A rate factor upsamp / downsamp
// below 1 thins the values: each output is the weighted mean of the inputs since the last one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zerin {

struct RateItem {
  const char* text;
  int upsamp;
};

// The selector's items in list order; item i sets upsamp = 20 - i and downsamp = 20.
inline constexpr int kRateItemCount = 20;
inline constexpr int kDownsamp = 20;
extern const std::array<RateItem, kRateItemCount> kRateItems;

// Index of the item with this text ("43 Hz"), or -1.
int RateIndexOf(const std::string& text);
// Rate selection: item `index` sets upsamp and downsamp; -1 (no item) leaves both as they are.
void SelectRate(int index, int& upsamp, int& downsamp);

// The resampler state of one channel number.
struct Resampler {
  int64_t u = 0;        // inputs taken
  int64_t d = 0;        // outputs made
  int64_t frac = 0;     // weight carried from the input that made the last output
  int64_t d_count = 0;  // weight accumulated since the last output
  double d_avg = 0;     // running weighted average
  double lastFracPower = 0;

  void reset() { *this = {}; }
  // Takes the value m at the rate factor U / D. True when an output is due; `out` is then the
  // weighted average (with U = D every input is an output of its own).
  bool take(double m, int U, int D, double& out);
};

}  // namespace zerin
