#include "run/limit_judge.h"

#include <cmath>

namespace zerin {

void LimitJudge::Reset() {
  verdicts_.fill(ChannelVerdict{});
  failedCount_ = 0;
}

bool LimitJudge::Judge(int g, int sample, double change, double absoluteDbm) {
  if (g < 0 || g >= kSlots) return false;
  const double limit = settings_.limitOf(g);
  const bool beyond = limit > 0 && !std::isnan(change) && std::fabs(change) > limit;
  const bool low = !std::isnan(absoluteDbm) && absoluteDbm < settings_.floorDbm;
  const bool high = !std::isnan(absoluteDbm) && absoluteDbm > settings_.ceilingDbm;
  ChannelVerdict& v = verdicts_[static_cast<size_t>(g)];
  v.failing = beyond || low || high;
  if (!v.failing || v.failed) return false;
  v.failed = true;
  v.firstSample = sample;
  if (beyond) {
    v.why = "change " + FixedText(change, 3) + " dB beyond " + LevelText(limit) + " dB";
  } else if (low) {
    v.why = FixedText(absoluteDbm, 3) + " dBm below the floor " + LevelText(settings_.floorDbm) +
            " dBm";
  } else {
    v.why = FixedText(absoluteDbm, 3) + " dBm above the ceiling " +
            LevelText(settings_.ceilingDbm) + " dBm";
  }
  ++failedCount_;
  return true;
}

std::vector<int> LimitJudge::failedSlots() const {
  std::vector<int> out;
  for (int g = 0; g < kSlots; ++g)
    if (verdicts_[static_cast<size_t>(g)].failed) out.push_back(g);
  return out;
}

}  // namespace zerin
