// The store's worker gives way to the run that feeds it.
#pragma once

namespace zerin {

// Lowers the calling thread's claim on the processor: it no longer preempts a running thread
// when it wakes (SCHED_BATCH), and on a busy machine takes a smaller share than the threads of
// the run (five steps of niceness more). Best effort: where the system refuses, nothing changes.
void RunInBackground();

}  // namespace zerin
