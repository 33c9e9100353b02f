#include "gui/bulk_hooks.h"

#include <QGroupBox>
#include <QTabWidget>

#include "gui/fm_zerin.h"
#include "gui/station_status.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"

namespace zerin {

// ---- capture ----

void WindowCaptureHooks::hideAnalysisPanel() { w_.bulkPanel->HideAnalysis(); }

void WindowCaptureHooks::countText(const std::string& text) {
  w_.dataTableView->ShowCount(QString::fromStdString(text));
}

void WindowCaptureHooks::timeLeft(const std::string& text) {
  w_.dataTableView->ShowTimeLeft(QString::fromStdString(text));
  w_.station->TimeLeft(QString::fromStdString(text));
}

void WindowCaptureHooks::progressBar(bool visible, int position) {
  w_.buttonBar->ShowBulkProgress(visible, position);
}

void WindowCaptureHooks::captured(const BulkCaptureSummary& s) {
  capturedRun = true;
  w_.ShowBulkRun(s.countText, s.totalCountText, s.lengthText, s.length.hours, s.length.minutes,
                 s.length.seconds);
}

void WindowCaptureHooks::scopeStarted() {
  w_.bulkPanel->ShowTriggerPanel(true);
  w_.graphView->setTimeScaleEnabled(false);
}

void WindowCaptureHooks::scopePassed(bool armed, bool triggered) {
  w_.bulkPanel->ShowTriggerState(armed, triggered);
}

void WindowCaptureHooks::scopeEnded() {
  w_.bulkPanel->ShowTriggerPanel(false);
  w_.graphView->setTimeScaleEnabled(true);
}

void WindowCaptureHooks::blockWritten(long long blocks) { w_.station->BlocksWritten(blocks); }

void WindowCaptureHooks::passDone(long long) {
  if (betweenPasses) betweenPasses();
}

// ---- update and export ----

void WindowJobHooks::jobStarted() {
  w_.bulkPanel->JobStarted();
  w_.SyncStartEnabled();
}

void WindowJobHooks::progress(int position) { w_.bulkPanel->ShowJobProgress(position); }

void WindowJobHooks::jobEnded() {
  w_.bulkPanel->JobEnded();
  w_.SyncStartEnabled();
}

void WindowJobHooks::showDataFileSheet() {
  w_.pcMain->setCurrentWidget(w_.tbSetup);
  w_.pcSetup->setCurrentWidget(w_.tbSetupDataFile);
}

}  // namespace zerin
