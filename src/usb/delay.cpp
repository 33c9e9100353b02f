#include "usb/delay.h"

#include "seams/clock.h"
#include "seams/pump.h"

namespace zerin {

namespace {
// Waits `ms` on the monotonic clock, pumping messages between short sleeps.
void waitPumping(uint32_t ms, uint64_t stepMicros) {
  Clock& c = clock();
  const uint64_t end = c.monotonicMicros() + uint64_t{ms} * 1000;
  for (uint64_t now = c.monotonicMicros(); now < end; now = c.monotonicMicros()) {
    pumpMessages();
    const uint64_t now2 = c.monotonicMicros();
    if (now2 < end) c.sleepMicros(end - now2 < stepMicros ? end - now2 : stepMicros);
  }
}
}  // namespace

void HiResDelay(uint32_t ms) {
  if (ms == 0) return;
  waitPumping(ms, 100);
}

void TickDelay(uint32_t ms) { waitPumping(ms, 1000); }

}  // namespace zerin
