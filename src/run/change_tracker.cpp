#include "run/change_tracker.h"

#include <cmath>
#include <limits>

#include "rack/channel_map.h"

namespace zerin {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double ChannelChange::stdDev() const {
  return count > 1 ? std::sqrt(m2 / static_cast<double>(count - 1)) : 0.0;
}

double ChannelChange::largest() const {
  if (std::isnan(least)) return kNaN;
  return std::fabs(least) > std::fabs(most) ? least : most;
}

ChangeTracker::ChangeTracker() {
  given_.reserve(kSlots);
  changed_.reserve(kSlots);
  Reset();
}

void ChangeTracker::Reset() {
  ChannelChange none;
  none.now = none.least = none.most = kNaN;
  changes_.fill(none);
  base_.fill(kNaN);
  raw_.fill(kNaN);
  given_.clear();
}

void ChangeTracker::Value(int g, double absoluteDbm, double referenceDbm, double recorded) {
  if (g < 0 || g >= kSlots || std::isnan(absoluteDbm)) return;
  const size_t i = static_cast<size_t>(g);
  double& base = base_[i];
  if (settings_.fromReference) {
    base = referenceDbm;
  } else if (std::isnan(base)) {
    base = absoluteDbm;
  }
  raw_[i] = absoluteDbm - base;
  given_.push_back(g);
  ChannelChange& c = changes_[i];
  // Welford's running mean and sum of squares.
  ++c.count;
  const double delta = recorded - c.mean;
  c.mean += delta / static_cast<double>(c.count);
  c.m2 += delta * (recorded - c.mean);
}

const std::vector<int>& ChangeTracker::EndCycle() {
  changed_.clear();
  for (int g : given_) {
    const size_t i = static_cast<size_t>(g);
    const int meter = ChannelMap::meterOf(g);
    const int monitor = meter < MonitorSettings::kMeters ? settings_.monitor[meter] : -1;
    double change = raw_[i];
    if (monitor >= 0 && ChannelMap::channelOf(g) != monitor) {
      // Without the monitor's reading of this very cycle the correction is unknown: the
      // channel gets no change rather than a wrong one.
      change -= raw_[static_cast<size_t>(meter * 24 + monitor)];
    }
    ChannelChange& c = changes_[i];
    if (std::isnan(change)) continue;
    c.now = change;
    if (std::isnan(c.least) || change < c.least) c.least = change;
    if (std::isnan(c.most) || change > c.most) c.most = change;
    changed_.push_back(g);
  }
  for (int g : given_) raw_[static_cast<size_t>(g)] = kNaN;
  given_.clear();
  return changed_;
}

}  // namespace zerin
