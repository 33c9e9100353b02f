#include "run/test_length_clock.h"

#include <cmath>
#include <cstdio>

namespace zerin {

namespace {
// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

double TestLengthClock::minutes(const LocalDateTime& t) {
  return static_cast<double>(daysFromCivil(t.year, t.month, t.day)) * 1440.0 + t.hour * 60.0 +
         t.minute + t.second / 60.0;
}

long long TestLengthClock::seconds(const LocalDateTime& t) {
  return (static_cast<long long>(daysFromCivil(t.year, t.month, t.day)) * 24 + t.hour) * 3600LL +
         t.minute * 60LL + t.second;
}

std::string TestLengthClock::timeLeft(const LocalDateTime& now) const {
  const double t = end_ - minutes(now);
  const double hours = std::floor(t / 60);
  const double mins = std::floor(t - 60 * hours);
  // A hair above the floor keeps whole seconds whole despite the fractions of minutes.
  const double secs = std::floor((t - 60 * hours - mins) * 60 + 1e-7);
  char text[64];
  std::snprintf(text, sizeof text, "%d:%d:%d", static_cast<int>(hours), static_cast<int>(mins),
                static_cast<int>(secs));
  return text;
}

}  // namespace zerin
