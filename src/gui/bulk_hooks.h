// What the window shows while a bulk or scope capture runs, and around an update of the
// analysis view or an export.
#pragma once

#include <functional>

#include "bulk/bulk_capture.h"
#include "bulk/bulk_sinks.h"

namespace zerin {

class TfmZerin;

class WindowCaptureHooks final : public BulkCaptureHooks {
 public:
  explicit WindowCaptureHooks(TfmZerin& window) : w_(window) {}
  // Before the next pass (scope mode reads the trigger panel again).
  std::function<void()> betweenPasses;
  // A bulk run was captured whole and its analysis panel shown.
  bool capturedRun = false;

  void hideAnalysisPanel() override;
  void countText(const std::string& text) override;
  void timeLeft(const std::string& text) override;
  void progressBar(bool visible, int position) override;
  void captured(const BulkCaptureSummary& summary) override;
  void scopeStarted() override;
  void scopePassed(bool armed, bool triggered) override;
  void scopeEnded() override;
  void blockWritten(long long blocks) override;
  void passDone(long long passes) override;

 private:
  TfmZerin& w_;
};

class WindowJobHooks final : public BulkJobHooks {
 public:
  explicit WindowJobHooks(TfmZerin& window) : w_(window) {}
  void jobStarted() override;
  void progress(int position) override;
  void jobEnded() override;
  void showDataFileSheet() override;

 private:
  TfmZerin& w_;
};

}  // namespace zerin
