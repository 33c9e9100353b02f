#include "seams/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zerin {

uint64_t SystemClock::monotonicMicros() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

LocalDateTime SystemClock::localNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

void SystemClock::sleepMicros(uint64_t us) {
  if (us == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

LocalDateTime FakeClock::localNow() {
  // Add the elapsed fake time to the start date through the C calendar (normalises carries).
  const uint64_t elapsedMs = (now_ - localOrigin_) / 1000;
  std::tm tm{};
  tm.tm_year = start_.year - 1900;
  tm.tm_mon = start_.month - 1;
  tm.tm_mday = start_.day;
  tm.tm_hour = start_.hour;
  tm.tm_min = start_.minute;
  const uint64_t totalMs = static_cast<uint64_t>(start_.second) * 1000 + start_.msec + elapsedMs;
  tm.tm_sec = static_cast<int>(totalMs / 1000);
  tm.tm_isdst = 0;
  timegm(&tm);  // normalises the fields in place, without time-zone shifts
  return {tm.tm_year + 1900,
          tm.tm_mon + 1,
          tm.tm_mday,
          tm.tm_hour,
          tm.tm_min,
          tm.tm_sec,
          static_cast<int>(totalMs % 1000)};
}

namespace {
SystemClock& systemClock() {
  static SystemClock c;
  return c;
}
Clock* current = nullptr;
}  // namespace

Clock& clock() { return current ? *current : systemClock(); }

Clock* setClock(Clock* c) {
  Clock* previous = current;
  current = c;
  return previous;
}

}  // namespace zerin
