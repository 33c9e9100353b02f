#include "run/run_controller.h"

#include "seams/prompts.h"
#include "seams/pump.h"

namespace zerin {

RunController::RunController(Acquisition& acquisition, DeviceRack& rack, RunHooks& hooks,
                             QTimer* timer)
    : acq_(acquisition), rack_(rack), hooks_(hooks), timer_(timer ? timer : &ownTimer_) {
  timer_->stop();
  timer_->setSingleShot(false);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &RunController::timerAcqTimer);
}

AppendAnswer RunController::AskAppend() {
  if (acq_.sampleCount <= 0 || append) return AppendAnswer::NotAsked;
  const MsgResult answer =
      prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, "Append current data?");
  if (answer == MsgResult::Yes) {
    append = true;
    hooks_.continueData();
    return AppendAnswer::Continued;
  }
  // Closed without an answer: nothing is restarted, and the run does not start.
  if (answer != MsgResult::No) return AppendAnswer::Dismissed;
  append = false;
  acq_.sampleCount = 0;
  acq_.ResetStats();
  hooks_.clearSeries();
  hooks_.restartData();
  return AppendAnswer::Restarted;
}

void RunController::StartRun() {
  if (rack_.activeOPM < 0) return;
  countDown = periodSeconds;
  if (AskAppend() == AppendAnswer::Dismissed) return;
  // A fresh numbering (also an append flag with nothing taken yet) starts fresh statistics.
  if (!append || acq_.sampleCount == 0) {
    acq_.ResetStats();
    hooks_.clearSeries();
  }
  hooks_.beforeTimedRun();
  if (testLength) testClock_.start(clock().localNow(), testLengthSeconds);
  timer_->setInterval(periodMs <= 0 ? 1 : periodMs);
  acquisitionStop = false;
  begin(RunMode::Timed);
  timerAcqTimer();
  if (!acquisitionStop) timer_->start();
}

void RunController::timerAcqTimer() {
  timer_->stop();
  inCycle_ = true;
  try {
    acq_.AcquireOnce();
  } catch (...) {
    inCycle_ = false;
    if (acquisitionStop) settle();
    throw;
  }
  inCycle_ = false;
  if (testLength && !acquisitionStop) {
    const LocalDateTime now = clock().localNow();
    hooks_.timeLeft(testClock_.timeLeft(now));
    if (testClock_.passed(now)) endByTestLength();
  }
  if (countDown > 20 && showCountdown && !acquisitionStop) hooks_.showCountdown(countDown);
  if (!acquisitionStop) {
    timer_->start();
  } else {
    settle();
  }
}

void RunController::RunContinuous() {
  acquisitionStop = false;
  // A fresh numbering starts fresh statistics, or min and max would keep the zeros the
  // window was created with.
  if (acq_.sampleCount == 0) acq_.ResetStats();
  if (testLength) testClock_.start(clock().localNow(), testLengthSeconds);
  begin(RunMode::Continuous);
  try {
    while (!acquisitionStop) {
      pumpMessages();
      if (testLength && !acquisitionStop) {
        const LocalDateTime now = clock().localNow();
        hooks_.timeLeft(testClock_.timeLeft(now));
        if (testClock_.passed(now)) endByTestLength();
      }
      acq_.AcquireOnce();
    }
  } catch (...) {
    // A cycle that raised ends the run; the caller reports what it raised.
    acquisitionStop = true;
    settle();
    throw;
  }
  settle();
}

void RunController::BeginCapture(RunMode mode) { begin(mode); }

void RunController::EndCapture() {
  acquisitionStop = true;
  settle();
}

void RunController::Stop() {
  timer_->stop();
  acquisitionStop = true;
  append = false;
  if (state_ == RunState::Idle) return;
  stoppedByOperator_ = true;
  // A timed run between two steps is over at once; a cycle, a continuous loop or a capture
  // still returns first.
  const bool between = mode_ == RunMode::Timed && !inCycle_;
  setState(between ? RunState::Idle : RunState::Finishing);
}

void RunController::begin(RunMode mode) {
  mode_ = mode;
  stoppedByOperator_ = false;
  setState(RunState::Running);
}

void RunController::settle() {
  if (state_ != RunState::Idle) setState(RunState::Idle);
}

void RunController::setState(RunState state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state);
}

void RunController::endByTestLength() {
  timer_->stop();
  acquisitionStop = true;
  hooks_.endedByTestLength();
}

}  // namespace zerin
