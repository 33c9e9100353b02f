// The clock seam: local date and time, monotonic time and sleeping.
// Everything that waits or stamps goes through clock(), so tests can swap in
// a FakeClock and cross midnight or a tick-counter wrap without waiting.
#pragma once

#include <cstdint>

namespace zerin {

struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin, in microseconds; never goes back.
  virtual uint64_t monotonicMicros() = 0;
  // Local wall-clock date and time.
  virtual LocalDateTime localNow() = 0;
  // Lets at least `us` microseconds pass (the system clock sleeps, a fake clock advances).
  virtual void sleepMicros(uint64_t us) = 0;

  uint64_t monotonicMillis() { return monotonicMicros() / 1000; }
  // The 32-bit millisecond tick count of the system (wraps after about 49.7 days).
  uint32_t tickCount32() { return static_cast<uint32_t>(monotonicMillis() + tickOffset()); }

 protected:
  virtual uint64_t tickOffset() { return 0; }
};

class SystemClock final : public Clock {
 public:
  uint64_t monotonicMicros() override;
  LocalDateTime localNow() override;
  void sleepMicros(uint64_t us) override;
};

// A clock that only moves when told to, or when something sleeps on it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalDateTime start = {2026, 1, 1, 12, 0, 0, 0}) : start_(start) {}
  uint64_t monotonicMicros() override { return now_; }
  LocalDateTime localNow() override;
  void sleepMicros(uint64_t us) override { now_ += us == 0 ? 1 : us; }
  void advanceMillis(uint64_t ms) { now_ += ms * 1000; }
  void setLocal(LocalDateTime t) {
    start_ = t;
    localOrigin_ = now_;
  }
  // Moves the 32-bit tick counter so that it wraps `msBeforeWrap` milliseconds from now.
  void setTicksBeforeWrap(uint32_t msBeforeWrap) {
    offset_ = (uint64_t{1} << 32) - msBeforeWrap - monotonicMillis() % (uint64_t{1} << 32);
  }

 protected:
  uint64_t tickOffset() override { return offset_; }

 private:
  LocalDateTime start_;
  uint64_t now_ = 1'000'000;
  uint64_t localOrigin_ = 1'000'000;
  uint64_t offset_ = 0;
};

// The clock in force (the system clock unless a test installed another).
Clock& clock();
// Installs `c` (nullptr restores the system clock). Returns the previous one.
Clock* setClock(Clock* c);

// Installs a clock for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) : previous_(setClock(&c)) {}
  ~ScopedClock() { setClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace zerin
