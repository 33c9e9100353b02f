#include "rack/transient_detector.h"

#include <cmath>

namespace zerin {

void TransientDetector::Configure(double thresholdDb, double minimumMs, int channelCount) {
  threshold_ = thresholdDb;
  minimumMs_ = minimumMs;
  tracks_.assign(static_cast<size_t>(channelCount > 0 ? channelCount : 0), Track{});
}

void TransientDetector::Reset() { tracks_.assign(tracks_.size(), Track{}); }

void TransientDetector::Feed(int slot, const ChangeSample& s) {
  if (threshold_ <= 0 || slot < 0 || static_cast<size_t>(slot) >= tracks_.size()) return;
  Track& t = tracks_[static_cast<size_t>(slot)];
  const bool beyond = std::fabs(s.change) >= threshold_;
  if (beyond && !t.open) {
    t.open = true;
    t.event = TransientEvent{};
    t.event.slot = slot;
    if (t.seen) t.event.before = t.previous;
    t.event.start = s;
    t.event.deepest = s.change;
    t.event.lastMs = s.ms;
  } else if (beyond) {
    if (std::fabs(s.change) > std::fabs(t.event.deepest)) t.event.deepest = s.change;
    t.event.lastMs = s.ms;
  } else if (t.open) {
    close(t, &s);
  }
  t.previous = s;
  t.seen = true;
}

void TransientDetector::close(Track& t, const ChangeSample* after) {
  t.open = false;
  if (after) t.event.after = *after;
  if (t.event.durationMs() >= minimumMs_ && onEvent) onEvent(t.event);
}

bool TransientDetector::anyOpen() const {
  for (const Track& t : tracks_)
    if (t.open) return true;
  return false;
}

void TransientDetector::Finish() {
  for (Track& t : tracks_)
    if (t.open) close(t, nullptr);
}

}  // namespace zerin
