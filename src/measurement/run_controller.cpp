#include "measurement/run_controller.h"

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

bool RunController::AskAppend() {
  if (acq_.sampleCount <= 0 || append) return false;
  if (prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, "Append current data?") ==
      MsgResult::Yes) {
    append = true;
    hooks_.continueData();
  } else {
    append = false;
    acq_.sampleCount = 0;
    acq_.ResetStats();
    hooks_.clearSeries();
    hooks_.restartData();
  }
  return true;
}

void RunController::StartRun() {
  if (rack_.activeOPM < 0) return;
  countDown = periodSeconds;
  AskAppend();
  // A fresh numbering (also an append flag with nothing taken yet) starts fresh statistics.
  if (!append || acq_.sampleCount == 0) {
    acq_.ResetStats();
    hooks_.clearSeries();
  }
  hooks_.beforeTimedRun();
  if (testLength) testClock_.start(clock().localNow(), testLengthSeconds);
  timer_->setInterval(periodMs <= 0 ? 1 : periodMs);
  acquisitionStop = false;
  inTimedRun_ = true;
  timerAcqTimer();
  if (!acquisitionStop) timer_->start();
}

void RunController::timerAcqTimer() {
  timer_->stop();
  acq_.AcquireOnce();
  if (testLength && !acquisitionStop) {
    const LocalDateTime now = clock().localNow();
    hooks_.timeLeft(testClock_.timeLeft(now));
    if (testClock_.passed(now)) endByTestLength();
  }
  if (countDown > 20 && showCountdown && !acquisitionStop) hooks_.showCountdown(countDown);
  if (!acquisitionStop) {
    timer_->start();
  } else {
    inTimedRun_ = false;
  }
}

void RunController::RunContinuous() {
  acquisitionStop = false;
  // A fresh numbering starts fresh statistics, or min and max would keep the zeros the
  // window was created with.
  if (acq_.sampleCount == 0) acq_.ResetStats();
  if (testLength) testClock_.start(clock().localNow(), testLengthSeconds);
  while (!acquisitionStop) {
    pumpMessages();
    if (testLength && !acquisitionStop) {
      const LocalDateTime now = clock().localNow();
      hooks_.timeLeft(testClock_.timeLeft(now));
      if (testClock_.passed(now)) endByTestLength();
    }
    acq_.AcquireOnce();
  }
}

void RunController::Stop() {
  timer_->stop();
  acquisitionStop = true;
  inTimedRun_ = false;
  append = false;
}

void RunController::endByTestLength() {
  timer_->stop();
  acquisitionStop = true;
  inTimedRun_ = false;
  hooks_.endedByTestLength();
}

}  // namespace zerin
