// Pass or fail per channel: a channel fails while its change is beyond its limit (+-dB) or its
// absolute power below the floor or above the ceiling; once failed it stays failed for the run.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "run/monitor_settings.h"

namespace zerin {

struct ChannelVerdict {
  bool failing = false;  // beyond a limit in the last cycle it was judged
  bool failed = false;   // failed at least once in this run
  int firstSample = -1;  // the sample of the first failure
  std::string why;       // what the first failure was, e.g. "change -0.31 dB beyond 0.2 dB"
};

class LimitJudge {
 public:
  static constexpr int kSlots = 16 * 24;

  void Configure(const MonitorSettings& settings) { settings_ = settings; }
  // Every channel passes again.
  void Reset();
  // Judges slot g in `sample`: its change (NaN: not judged on the change) and absolute power.
  // True when the channel failed for the first time in this run.
  bool Judge(int g, int sample, double change, double absoluteDbm);

  const ChannelVerdict& of(int g) const { return verdicts_[static_cast<size_t>(g)]; }
  // The channels that failed in this run, ascending.
  std::vector<int> failedSlots() const;
  int failedCount() const { return failedCount_; }
  bool active() const { return settings_.anyLimit(); }

 private:
  MonitorSettings settings_;
  std::array<ChannelVerdict, kSlots> verdicts_{};
  int failedCount_ = 0;
};

}  // namespace zerin
