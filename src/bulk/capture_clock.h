// The clock of a bulk or scope capture: local time in minutes since the midnight before the
// capture began. An hour smaller than the last one seen means a midnight has passed, so 24 is
// added from then on; time stamps and the test length keep increasing across midnight.
#pragma once

#include <string>

#include "seams/clock.h"

namespace zerin {

class CaptureClock {
 public:
  // The capture begins at `now`.
  void start(const LocalDateTime& now) {
    lastHour_ = now.hour;
    dayOffset_ = 0;
  }
  // The hour of `now` with the midnight correction applied (updates the correction).
  int correctedHour(const LocalDateTime& now) {
    if (now.hour + dayOffset_ < lastHour_) dayOffset_ += 24;
    lastHour_ = now.hour + dayOffset_;
    return lastHour_;
  }
  // (corrected hour) x 60 + minute + second / 60.
  double minutes(const LocalDateTime& now) {
    return correctedHour(now) * 60.0 + now.minute + now.second / 60.0;
  }
  // (corrected hour) x 3600 + minute x 60 + second: what a test length is counted in.
  long long seconds(const LocalDateTime& now) {
    return correctedHour(now) * 3600LL + now.minute * 60LL + now.second;
  }
  int dayOffset() const { return dayOffset_; }

 private:
  int lastHour_ = 0;
  int dayOffset_ = 0;
};

// Time left of a test length, `minutesLeft` split into hours, minutes and seconds and shown as
// "%d:%.*d:%.*d" (hours without leading zeros, minutes and seconds with two digits): 1:00:05.
std::string TimeLeftText(double minutesLeft);

}  // namespace zerin
