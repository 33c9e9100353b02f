// The test-length clock of timed and continuous runs. It counts in minutes on the local
// calendar (date included), so a test whose end falls after midnight still ends on time.
#pragma once

#include <string>

#include "seams/clock.h"

namespace zerin {

class TestLengthClock {
 public:
  // Minutes since a fixed day, fractional, milliseconds ignored.
  static double minutes(const LocalDateTime& t);

  // Whole seconds since the same day, milliseconds ignored.
  static long long seconds(const LocalDateTime& t);

  void start(const LocalDateTime& now, int totalSeconds) {
    end_ = minutes(now) + totalSeconds / 60.0;
    endSeconds_ = seconds(now) + totalSeconds;
  }
  // The test is over when now is strictly past the end, counted in whole seconds: sums of
  // sixtieths of a minute would round some ends a second early.
  bool passed(const LocalDateTime& now) const { return seconds(now) > endSeconds_; }
  // Time left as "%d:%d:%d" (hours, minutes, seconds, no leading zeros).
  std::string timeLeft(const LocalDateTime& now) const;
  double end() const { return end_; }

 private:
  double end_ = 0;
  long long endSeconds_ = 0;
};

}  // namespace zerin
