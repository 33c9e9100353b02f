// Bulk and scope capture in the window: the "Bulk Sampling (Very Fast)" box and its interlocks,
// "Set Sampling Speed", and the capture that START runs in bulk or scope mode (the run logic is
// BulkAcquisition; scope passes are ScopeTrace's).
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "bulk/bulk_capture.h"
#include "bulk/scope_trace.h"
#include "gui/bulk_graph_sink.h"
#include "gui/bulk_hooks.h"
#include "gui/controls/time_select.h"
#include "gui/fm_zerin.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"

namespace zerin {

void TfmZerin::cbBulkSamplingClick() {
  MeasurementSheet& sheet = *measurementSheet;
  const bool ticked = sheet.bulk();
  if (RunGoing()) {
    if (ticked) {
      sheet.setBulk(false);
      return;
    }
  }
  if (ticked) {
    // The other two modes leave as their own boxes would make them leave.
    if (sheet.continuous()) {
      sheet.setContinuous(false);
      cbContSamplingClick();
    }
    if (sheet.scope()) {
      sheet.setScope(false);
      cbScopeClick();
    }
  } else {
    bulkPanel->HideAnalysis();
    graphView->setBottomAxisAutomatic(true);
  }
  dataFileSheet->showBulkFiles(ticked);
  if (dataFileSheet->kind() == DataFileKind::Xls) {
    // The operator is told which file is no longer the data file, and where a bulk run goes.
    const std::string workbook = QFileInfo(dataFileSheet->fileName()).fileName().toStdString();
    std::string text = kBulkCsvOnlyText;
    if (!workbook.empty())
      text += "\nThe workbook " + workbook +
              " is no longer the data file. A bulk run is captured into its bulk file; choose a "
              "CSV file on the Data File sheet to write a window of it with \"Write to File\".";
    prompts().message(MsgKind::Information, MsgButtons::Ok, text);
    dataFileSheet->setKind(DataFileKind::None);
    dataFileSheet->setFileName({});
    ShowFileName({});
  }
  sheet.showAutoRange(true);
  graphView->showScopeControls(false);
  BuildChannelSeries();
}

void TfmZerin::btnSamplingSpeedClick() {
  SendSamplingSpeed(rack, measurementSheet->samplingSpeed());
}

void TfmZerin::TakeScopeOptions(ScopeOptions& o) const {
  bulkPanel->TakeTrigger(o);
  graphView->takeScopeOptions(o);
  o.relative = measurementSheet->relative();
  o.ticked = FirstMeterTicked();
}

// From START with bulk or scope ticked, after the common start steps. Returns when the capture
// has ended (STOP or the test length; messages are processed meanwhile).
void TfmZerin::StartFastCapture() {
  if (bulkCapture) return;
  const bool scope = measurementSheet->scope();
  bulkSession.folder = paths.dataFolder;
  makeFolder(paths.dataFolder);
  WindowCaptureHooks hooks(*this);
  BulkAcquisition capture(rack, bulkSession, hooks);
  const TTimeSelect* length = measurementSheet->testLength();
  capture.testLength = length && measurementSheet->testLengthOn();
  capture.testLengthSeconds = length ? length->TotalSeconds() : 0;
  const std::unique_ptr<WindowBulkSink> sink = graphView->bulkSink();
  ScopeTrace trace(rack, acq);
  if (scope) {
    trace.sink = sink.get();
    TakeScopeOptions(trace.options);
    graphView->showScopeTrigger(trace.options);
    // The trigger panel and the unit may change during the run: each pass reads them anew.
    hooks.betweenPasses = [this, &trace]() {
      TakeScopeOptions(trace.options);
      graphView->showScopeTrigger(trace.options);
    };
    capture.scope = &trace;
  }
  bulkCapture = &capture;
  run->BeginCapture(scope ? RunMode::Scope : RunMode::Bulk);
  SyncStartEnabled();
  Guarded([&]() { capture.Run(scope ? CaptureMode::Scope : CaptureMode::Bulk); });
  bulkCapture = nullptr;
  SyncStartEnabled();
  // However the capture ended (STOP, its test length, a bulk file that cannot be written), the
  // window goes back to idle.
  run->EndCapture();
  // A captured bulk run is drawn at once, as "Update Graph" draws the panel's window.
  if (!scope && hooks.capturedRun) Button1Click();
}

}  // namespace zerin
