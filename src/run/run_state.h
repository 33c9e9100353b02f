// What kind of run goes on and how far it has got. One place holds it (the run controller);
// the window and the headless mode ask it whether a run is going instead of keeping their own
// flags.
#pragma once

namespace zerin {

enum class RunMode {
  Timed,       // the acquisition timer: one cycle per period
  Continuous,  // cycles back to back
  Bulk,        // the first meter samples on its own clock into the bulk file
  Scope,       // bulk samples shown as a triggered trace
};

enum class RunState {
  Idle,       // no run
  Running,    // cycles or passes go on
  Finishing,  // stopped; the cycle or pass in progress still completes
};

}  // namespace zerin
