#include "bulk/resampler.h"

namespace zerin {

const std::array<RateItem, kRateItemCount> kRateItems{{
    {"85 Hz", 20}, {"81 Hz", 19}, {"77 Hz", 18}, {"72 Hz", 17}, {"68 Hz", 16},
    {"64 Hz", 15}, {"59 Hz", 14}, {"55 Hz", 13}, {"51 Hz", 12}, {"47 Hz", 11},
    {"43 Hz", 10}, {"38 Hz", 9},  {"34 Hz", 8},  {"30 Hz", 7},  {"26 Hz", 6},
    {"21 Hz", 5},  {"17 Hz", 4},  {"13 Hz", 3},  {"9 Hz", 2},   {"4 Hz", 1},
}};

int RateIndexOf(const std::string& text) {
  for (int i = 0; i < kRateItemCount; ++i)
    if (text == kRateItems[i].text) return i;
  return -1;
}

void SelectRate(int index, int& upsamp, int& downsamp) {
  if (index < 0 || index >= kRateItemCount) return;
  upsamp = kRateItems[index].upsamp;
  downsamp = kDownsamp;
}

bool Resampler::take(double m, int U, int D, double& out) {
  if (U == D || U < 1 || D < 1) {  // no thinning (a factor without meaning thins nothing)
    out = m;
    return true;
  }
  const int64_t diff = u * U - d * D;
  if (diff >= 0) {  // an output is due
    frac = U - (d * D) % U;
    d_avg = (d_count * d_avg + frac * m) / static_cast<double>(d_count + frac);
    d_count += frac;
    out = d_avg;
    d_avg = 0;
    d_count = 0;
    lastFracPower = m;
    ++d;
    ++u;
    return true;
  }
  if (frac > 0) {  // the first input after an output
    d_avg = (d_count * d_avg + (U - frac) * lastFracPower + U * m) /
            static_cast<double>(d_count + 2 * U - frac);
    d_count += 2 * U - frac;
    frac = 0;
  } else {
    d_avg = (d_count * d_avg + U * m) / static_cast<double>(d_count + U);
    d_count += U;
  }
  ++u;
  return false;
}

}  // namespace zerin
