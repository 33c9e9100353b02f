// Waits that keep the window alive: both pump the message queue while they wait.
#pragma once

#include <cstdint>

namespace zerin {

// Waits on the high-resolution monotonic clock. HiResDelay(0) returns at once.
void HiResDelay(uint32_t ms);
// Waits on the millisecond tick count (kept on a 64-bit monotonic clock, so a 32-bit counter
// wrap neither hangs nor cuts the wait short).
void TickDelay(uint32_t ms);

}  // namespace zerin
