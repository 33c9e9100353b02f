#include "rack/stats.h"

namespace zerin {

void ResetStats(TStats& stats, int totalChannels) {
  for (int g = 0; g < totalChannels && g < static_cast<int>(stats.size()); ++g) {
    stats[g].sum = 0;
    stats[g].min = 99.99;
    stats[g].max = -99.99;
  }
}

void UpdateStats(TStatRecord& s, double v, int n) {
  if (v > s.max) s.max = v;
  if (v < s.min) s.min = v;
  s.sum = n == 0 ? v : s.sum + v;
  s.ave = s.sum / (n + 1);
}

}  // namespace zerin
