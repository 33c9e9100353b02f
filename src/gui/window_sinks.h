// What a live run shows in the window besides the graph: the hooks of the run controller
// (labels, countdown, data file, series).
#pragma once

#include "run/run_controller.h"

namespace zerin {

class TfmZerin;

class WindowRunHooks final : public RunHooks {
 public:
  explicit WindowRunHooks(TfmZerin& window) : w_(window) {}
  void restartData() override;
  void continueData() override;
  void clearSeries() override;
  void beforeTimedRun() override;
  void timeLeft(const std::string& text) override;
  void showCountdown(int seconds) override;

 private:
  TfmZerin& w_;
};

}  // namespace zerin
