#include "gui/bulk_hooks.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "gui/fm_zerin.h"
#include "gui/picture_button.h"
#include "gui/views/graph_view.h"

namespace zerin {

// ---- capture ----

void WindowCaptureHooks::hideAnalysisPanel() { w_.tbBulkAnalysis->hide(); }

void WindowCaptureHooks::countText(const std::string& text) {
  w_.lbCount->setText(QString::fromStdString(text));
}

void WindowCaptureHooks::timeLeft(const std::string& text) {
  w_.lblTimeleft->setText(QString::fromStdString(text));
}

void WindowCaptureHooks::progressBar(bool visible, int position) {
  w_.pbarBulk->setValue(position);
  w_.pbarBulk->setVisible(visible);
}

void WindowCaptureHooks::captured(const BulkCaptureSummary& s) {
  w_.ShowBulkRun(s.countText, s.totalCountText, s.lengthText, s.length.hours, s.length.minutes,
                 s.length.seconds);
}

void WindowCaptureHooks::scopeStarted() {
  w_.TriggerSettings->show();
  w_.graphView->setTimeScaleEnabled(false);
}

void WindowCaptureHooks::scopeEnded() {
  w_.TriggerSettings->hide();
  w_.graphView->setTimeScaleEnabled(true);
}

void WindowCaptureHooks::passDone(long long) {
  if (betweenPasses) betweenPasses();
}

// ---- update and export ----

void WindowJobHooks::jobStarted() {
  for (QPushButton* b : {w_.Button1, w_.bSRight, w_.bSLeft}) b->setEnabled(false);
  w_.BulkProg->setValue(0);
  w_.BulkProg->show();
  w_.bCancelJob->show();
  w_.SyncStartEnabled();
}

void WindowJobHooks::progress(int position) { w_.BulkProg->setValue(position); }

void WindowJobHooks::jobEnded() {
  for (QPushButton* b : {w_.Button1, w_.bSRight, w_.bSLeft}) b->setEnabled(true);
  w_.BulkProg->setValue(0);
  w_.BulkProg->hide();
  w_.bCancelJob->hide();
  w_.SyncStartEnabled();
}

void WindowJobHooks::showDataFileSheet() {
  w_.pcMain->setCurrentWidget(w_.tbSetup);
  w_.pcSetup->setCurrentWidget(w_.tbSetupDataFile);
}

}  // namespace zerin
