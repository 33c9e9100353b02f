// Timed and continuous runs: the acquisition timer (disabled during a cycle, first cycle at
// once), the test length, the countdown of slow periods, the "Append current data?" question
// and the two ways a run ends. What only a window shows (pages, pictures, labels) reaches it
// through RunHooks; the headless mode uses the same controller with hooks of its own.
#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "run/acquisition.h"
#include "run/run_state.h"
#include "run/test_length_clock.h"

namespace zerin {

// What became of "Append current data?": not asked (nothing taken yet, or appending already),
// Yes, No, or closed without an answer (the run then does not start).
enum class AppendAnswer { NotAsked, Continued, Restarted, Dismissed };

class RunHooks {
 public:
  virtual ~RunHooks() = default;
  // "Append current data?" was answered No (numbering restarts; the data file restarts) or Yes
  // (the data file is continued).
  virtual void restartData() {}
  virtual void continueData() {}
  // The samples of a fresh run start: clear the series, hide those of slots not in use.
  virtual void clearSeries() {}
  // A timed run starts: date and wavelength labels, reference row, data file header.
  virtual void beforeTimedRun() {}
  virtual void timeLeft(const std::string& /*text*/) {}
  // The period exceeds 20 s and the countdown is wanted: show it counting from `seconds`.
  virtual void showCountdown(int /*seconds*/) {}
  // The run ended by its test length.
  virtual void endedByTestLength() {}
};

// The one place that knows whether a run goes on: its mode and state, with stateChanged at
// every change. STOP inside a cycle (the cycle lets messages through between channels) leaves
// the run Finishing until that cycle has written its sample; only then is it Idle.
class RunController : public QObject {
  Q_OBJECT
 public:
  // `timer` is the acquisition timer to drive (the window's); nullptr = one of its own.
  RunController(Acquisition& acquisition, DeviceRack& rack, RunHooks& hooks,
                QTimer* timer = nullptr);

  // What the window's controls say.
  int periodMs = 500;          // "Acquisition Timer" in milliseconds
  int periodSeconds = 0;       // ... in whole seconds (countdown)
  bool testLength = false;     // "Stop Test After Length Of Time Given Below"
  int testLengthSeconds = 0;   // "Test Length"
  bool showCountdown = false;  // "Show Countdown (>20sec)"

  // True while samples continue the existing data ("Append current data?" answered Yes).
  bool append = false;
  bool acquisitionStop = true;
  int countDown = 0;

  // Asks "Append current data?" when samples were taken and the run does not append yet.
  AppendAnswer AskAppend();
  // Start of a timed run: the first cycle at once, then the timer.
  void StartRun();
  // A continuous run: cycles back to back until stopped (returns when the run ends).
  void RunContinuous();
  // STOP (any mode).
  void Stop();
  // One timer step (also called by StartRun for the first cycle).
  void timerAcqTimer();
  // A bulk or scope capture runs its own pass loop; the controller keeps its state.
  void BeginCapture(RunMode mode);
  void EndCapture();

  RunState state() const { return state_; }
  RunMode mode() const { return mode_; }
  bool going() const { return state_ != RunState::Idle; }
  // The last run ended by STOP (not by its test length or by itself).
  bool stoppedByOperator() const { return stoppedByOperator_; }
  bool timedRunning() const { return going() && mode_ == RunMode::Timed; }
  QTimer& timer() { return *timer_; }

 signals:
  void stateChanged(zerin::RunState state);

 private:
  void begin(RunMode mode);
  void setState(RunState state);
  // The cycle or loop in progress has returned: a stopped run is over.
  void settle();
  void endByTestLength();
  Acquisition& acq_;
  DeviceRack& rack_;
  RunHooks& hooks_;
  QTimer ownTimer_;
  QTimer* timer_;
  TestLengthClock testClock_;
  RunState state_ = RunState::Idle;
  RunMode mode_ = RunMode::Timed;
  bool inCycle_ = false;  // a timer step is in progress
  bool stoppedByOperator_ = false;
};

}  // namespace zerin
