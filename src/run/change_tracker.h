// Each channel's change in dB from its first valid value of the run (or from its reference):
// now, least and most, with the spread of its values. A meter with a monitor channel has the
// monitor's change of the same cycle taken off every other channel of that meter, so a common
// drift of the source cancels. Fed once per cycle: the values of the cycle, then its end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "run/monitor_settings.h"

namespace zerin {

struct ChannelChange {
  double now = 0;    // dB; NaN until the channel has a change
  double least = 0;  // NaN until then too
  double most = 0;
  // The spread of the recorded values (dBm, or dB in relative mode) over the run.
  int64_t count = 0;
  double mean = 0;
  double m2 = 0;
  double stdDev() const;
  // The change of the largest size seen (least or most).
  double largest() const;
};

class ChangeTracker {
 public:
  static constexpr int kSlots = 16 * 24;

  ChangeTracker();
  // Every channel starts again: no base, no change.
  void Reset();
  void Configure(const MonitorSettings& settings) { settings_ = settings; }

  // One valid reading of slot g this cycle: its absolute power, its reference (dBm) and the
  // value recorded for it. Stand-ins for readings that did not arrive are not given.
  void Value(int g, double absoluteDbm, double referenceDbm, double recorded);
  // The cycle is complete: changes corrected by the monitors, least and most moved. Returns
  // the slots that have a change this cycle.
  const std::vector<int>& EndCycle();

  const ChannelChange& of(int g) const { return changes_[static_cast<size_t>(g)]; }

 private:
  MonitorSettings settings_;
  std::array<ChannelChange, kSlots> changes_;
  std::array<double, kSlots> base_;
  std::array<double, kSlots> raw_;  // uncorrected change of this cycle
  std::vector<int> given_;          // slots given a value this cycle
  std::vector<int> changed_;
};

}  // namespace zerin
