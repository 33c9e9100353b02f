// Transient events: a channel whose change reaches the threshold (in either direction) and
// stays there for at least the minimum time makes one event, from the first sample beyond the
// threshold to the first sample back within it, with its deepest change and the samples just
// before and after it. Shorter excursions make none. The same detector serves the live cycle
// and the bulk samples of a capture.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zerin {

// A sample of one channel: its time (milliseconds on the run's own clock) and its change (dB).
struct ChangeSample {
  double ms = 0;
  double change = 0;
  int64_t index = -1;  // the sample's number (-1: none)
};

struct TransientEvent {
  int slot = 0;
  ChangeSample before;  // the last sample within the threshold before it (index -1: none)
  ChangeSample start;   // the first sample beyond the threshold
  ChangeSample after;   // the first sample back within it (index -1: the run ended first)
  double deepest = 0;   // the change of largest size during the event
  double durationMs() const { return (after.index >= 0 ? after.ms : lastMs) - start.ms; }
  double lastMs = 0;  // the last sample beyond the threshold
};

class TransientDetector {
 public:
  // thresholdDb 0 or less: no events.
  void Configure(double thresholdDb, double minimumMs, int channelCount);
  bool active() const { return threshold_ > 0; }
  // The next sample of `slot`, in time order. Calls onEvent for an event it ends.
  void Feed(int slot, const ChangeSample& s);
  // The run ends: events still open end with their last sample beyond the threshold.
  void Finish();
  // Forgets every open event and sample.
  void Reset();
  // Some channel is beyond the threshold now.
  bool anyOpen() const;

  std::function<void(const TransientEvent&)> onEvent;

 private:
  struct Track {
    bool open = false;
    bool seen = false;
    ChangeSample previous;  // the last sample fed
    TransientEvent event;
  };
  void close(Track& t, const ChangeSample* after);
  double threshold_ = 0;
  double minimumMs_ = 0;
  std::vector<Track> tracks_;
};

}  // namespace zerin
