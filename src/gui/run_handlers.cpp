// The live run in the window: START and STOP, the timed run's timer and countdown, "Execute
// one acquisition", the reset buttons and the mode interlocks. The run logic itself is the
// RunController and the Acquisition; this file binds the controls to them.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "gui/column_limit_offer.h"
#include "gui/controls/time_select.h"
#include "gui/fm_timer.h"
#include "gui/fm_zerin.h"
#include "gui/station_status.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/other_sheet.h"
#include "gui/views/status_bar_view.h"
#include "gui/window_sinks.h"

namespace zerin {

namespace {
constexpr const char* kUnsavedBulk =
    "The BulkFile has not been saved, this could result in the loss of all your data. Do you "
    "wish to continue anyway?";
}

// ---- hooks of the run controller ----

void WindowRunHooks::restartData() {
  w_.Guarded([this]() { w_.RestartDataFile(); });
}

void WindowRunHooks::continueData() {
  w_.Guarded([this]() { w_.ContinueDataFile(); });
}

void WindowRunHooks::clearSeries() { w_.graphView->showSeriesInUse(); }

void WindowRunHooks::beforeTimedRun() {
  w_.ShowRunHeading();
  w_.WriteReferenceRow();
  w_.Guarded([this]() { w_.WriteDataFileHeader(); });
}

void WindowRunHooks::timeLeft(const std::string& text) {
  w_.dataTableView->ShowTimeLeft(QString::fromStdString(text));
  w_.station->TimeLeft(QString::fromStdString(text));
}

void WindowRunHooks::showCountdown(int seconds) {
  w_.dlgTimer->move(w_.dlgTimerLeft, w_.dlgTimerTop);
  w_.dlgTimer->lbTimer->setText(QString::number(seconds));
  w_.dlgTimer->show();
  w_.timerCountDown->start();
}

// ---- error handling ----

// One box and one memo line per fault; a fault met again shows only on the status line.
void TfmZerin::HandleError(const std::string& text) {
  // A write that went well since: what fails now is a new fault. Faults of different things (the
  // data file and its journal) met by turns are each told once.
  if (dataFile.writtenCount() != toldAtWrites_) toldErrors_.clear();
  toldAtWrites_ = dataFile.writtenCount();
  if (!toldErrors_.insert(text).second) {
    statusBar->Confirm(QString::fromStdString(text));
    return;
  }
  Memo(text);
  prompts().notice(MsgKind::Error, text);
}

void TfmZerin::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    HandleError(e.what());
  }
}

// ---- wiring ----

void TfmZerin::ConnectRunControls() {
  runHooks = std::make_unique<WindowRunHooks>(*this);
  run = std::make_unique<RunController>(acq, rack, *runHooks, timerAcq);
  // The buttons show the run's state first, so that whatever the end of a run asks is asked
  // with START back in place.
  connect(run.get(), &RunController::stateChanged, buttonBar, &ButtonBar::ShowRunState);
  connect(run.get(), &RunController::stateChanged, this, [this](RunState state) {
    if (state == RunState::Idle) RunEnded();
  });
  connect(buttonBar, &ButtonBar::startPressed, this, &TfmZerin::imSTARTMouseDown);
  connect(buttonBar, &ButtonBar::stopPressed, this, &TfmZerin::imSTOPMouseDown);
  acq.graph = &graphView->liveSink();
  graphView->sampleTime = [this](int n) { return dataTable.timeText(n); };
  graphView->sampleMillis = [this](int n) {
    return n >= dataTable.firstRow() && n < dataTable.rowCount() ? dataTable.time(n) : -1;
  };
  acq.table = &dataTable;
  acq.beforeCycle = [this]() { TakeCycleOptions(); };
  acq.onSample = [this](int n) { SampleTaken(n); };
  acq.health.memo = [this](const std::string& line) {
    Memo(line);
    if (station) station->RefreshMeters();
  };
  connect(timerCountDown, &QTimer::timeout, this, &TfmZerin::timerCountDownTimer);
  MeasurementSheet* sheet = measurementSheet;
  connect(sheet, &MeasurementSheet::oneAcquisitionAsked, this, &TfmZerin::Button2Click);
  connect(sheet, &MeasurementSheet::resetSampleCountAsked, this, &TfmZerin::btnResetSampleClick);
  connect(sheet, &MeasurementSheet::continuousClicked, this, &TfmZerin::cbContSamplingClick);
  connect(sheet, &MeasurementSheet::scopeClicked, this, &TfmZerin::cbScopeClick);
}

// What the cycle reads from the controls, taken at the start of every cycle.
void TfmZerin::TakeCycleOptions() {
  CycleOptions& o = acq.options;
  o.relative = measurementSheet->relative();
  graphView->takeCycleOptions(o);
  o.measureTemperature = measurementSheet->measureTemperature();
  o.celsius = otherSheet->celsius();
  o.waveLengthText = measurementSheet->waveLengthText().toStdString();
  acq.record = monitor.Through(WithStore(CurrentRecordSink()));
}

// After a cycle: the count label now, the tables at screen rate.
void TfmZerin::SampleTaken(int n) {
  dataTableView->SampleWritten(n);
  station->SampleTaken();
  statusBar->ShowFailed(monitor.failedCount(), monitor.judging());
}

// ---- START ----

void TfmZerin::imSTARTMouseDown() {
  // Without a meter there is nothing to run: the window stays idle.
  if (rack.activeOPM < 0) {
    prompts().message(MsgKind::Error, MsgButtons::Ok, NoMeterMessage());
    return;
  }
  measurementSheet->setRemote(true);
  rack.Remote(true);
  acq.ClearNanCounts();
  const bool fast = measurementSheet->scope() || measurementSheet->bulk();
  if (!fast) {
    const std::string problem = DataFileProblemAtStart();
    if (!problem.empty()) {
      const FitOffer offer = OfferChannelsThatFit(*this, problem);
      if (offer == FitOffer::NotAsked) prompts().message(MsgKind::Warning, MsgButtons::Ok, problem);
      if (offer != FitOffer::Accepted) return;
    }
  }
  // Every question comes before anything is written: one dismissed, or a No to the unsaved
  // bulk run or to the overwrite, leaves every file as it was and starts nothing.
  if (acq.sampleCount > 0 && !fast && run->AskAppend() == AppendAnswer::Dismissed) return;
  if (!bulksaved) {
    if (prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, kUnsavedBulk) !=
        MsgResult::Yes) {
      pcMain->setCurrentWidget(tbSetup);
      pcSetup->setCurrentWidget(tbSetupDataFile);
      return;
    }
    bulksaved = true;
  }
  // A bulk or scope capture writes no data file: it is left as it is (an export prepares it).
  if (!fast && !ConfirmOverwriteAtStart()) return;
  if (!fast && dataFileSheet->kind() == DataFileKind::Csv) Guarded([this]() { OpenCsvAtStart(); });
  // The status line names the file this run writes.
  statusBar->ShowDataFile(
      !fast && dataFile.writes() ? QFileInfo(dataFileSheet->fileName()).fileName() : QString());
  ClearSeries();
  QWidget* page = measurementSheet->scope() ? tbDataGraph : pcMain->currentWidget();
  if (page != tbDataTable && page != tbDataGraph) page = tbDataTable;
  pcMain->setTabVisible(pcMain->indexOf(tbSetup), false);
  pcMain->setCurrentWidget(page);

  const bool live = !fast;
  if (live && !StartMonitor()) {
    pcMain->setTabVisible(pcMain->indexOf(tbSetup), true);
    return;
  }
  if (measurementSheet->continuous()) {
    pcMain->setCurrentWidget(tbDataTable);
    // The bottom axis follows the Graph sheet's boxes.
    graphView->bottomAxisAsSheet();
    TakeRunSettings();
    ShowRunHeading();
    WriteContinuousHeader();
    StoreRunStarted("continuous");
    Guarded([this]() { run->RunContinuous(); });
  } else if (fast) {
    ShowRunHeading();
    StartFastCapture();
  } else {
    StartRun();
  }
}

// What the run controller reads from the two time panels and the boxes.
void TfmZerin::TakeRunSettings() {
  const TTimeSelect* period = measurementSheet->period();
  run->periodMs = static_cast<int>(std::min<int64_t>(period->GetTotalMilliseconds(), INT_MAX));
  run->periodSeconds = period->TotalSeconds();
  run->testLength = measurementSheet->testLengthOn();
  run->testLengthSeconds = measurementSheet->testLength()->TotalSeconds();
  run->showCountdown = measurementSheet->showCountdown();
}

void TfmZerin::StartRun() {
  if (rack.activeOPM < 0) return;
  graphView->bottomAxisAsSheet();
  TakeRunSettings();
  StoreRunStarted("timed");
  Guarded([this]() { run->StartRun(); });
}

// ---- STOP ----

// A run stopped inside a cycle (or a capture inside a pass) ends when that cycle has written
// its sample: the window shows the end then (RunEnded).
void TfmZerin::imSTOPMouseDown() {
  dlgTimer->hide();
  run->Stop();
  StopFastCapture();
}

// Every run ends here, by STOP, by its test length, by a capture that could not go on, or by
// the window closing.
void TfmZerin::RunEnded() {
  pcMain->setTabVisible(pcMain->indexOf(tbSetup), true);
  dataTableView->ShowTimeLeft({});
  const RunMode mode = run->mode();
  if (mode != RunMode::Timed && mode != RunMode::Continuous) return;
  EndMonitor();
  Guarded([this]() { DataFileAtStop(run->stoppedByOperator()); });
  StoreRunEnded(run->stoppedByOperator() ? "stopped" : "test length");
  graphView->liveSink().redrawSoon();
  dataTableView->RefreshTables();
}

void TfmZerin::closeEvent(QCloseEvent* event) {
  // Closing the window during a run ends it as STOP does; the samples taken stay in the file.
  if (run && run->going()) imSTOPMouseDown();
  QWidget::closeEvent(event);
}

// ---- countdown ----

void TfmZerin::timerCountDownTimer() {
  --run->countDown;
  dlgTimer->lbTimer->setText(QString::number(run->countDown));
  if (run->countDown < 1) {
    dlgTimerTop = dlgTimer->y();
    dlgTimerLeft = dlgTimer->x();
    dlgTimer->hide();
    timerCountDown->stop();
    run->countDown = measurementSheet->period()->TotalSeconds();
  }
}

// ---- buttons of the Measurement sheet ----

void TfmZerin::Button2Click() {
  if (!DataFileForOneAcquisition()) return;
  Guarded([this]() { acq.AcquireOnce(); });
  dataTableView->RefreshTables();
  pcMain->setCurrentWidget(tbDataTable);
}

void TfmZerin::btnResetSampleClick() {
  ClearSeries();
  acq.sampleCount = 0;
}

void TfmZerin::ClearSeries() { graphView->clearSeries(); }

// ---- mode interlocks ----

bool TfmZerin::RunGoing() const { return run && run->going(); }

void TfmZerin::cbContSamplingClick() {
  MeasurementSheet& sheet = *measurementSheet;
  if (RunGoing()) {
    if (sheet.continuous()) sheet.setContinuous(false);
    return;
  }
  // The bottom axis stays as the Graph sheet's "Scroll" and "XAxis Auto" show it.
  graphView->bottomAxisAsSheet();
  if (sheet.continuous()) {
    sheet.setBulk(false);
    sheet.setScope(false);
    bulkPanel->HideAnalysis();
  }
  graphView->showScopeControls(false);
  dataFileSheet->showBulkFiles(false);
  sheet.showAutoRange(true);
  BuildChannelSeries();
}

void TfmZerin::cbScopeClick() {
  MeasurementSheet& sheet = *measurementSheet;
  if (RunGoing()) {
    if (sheet.scope()) sheet.setScope(false);
    return;
  }
  if (sheet.scope()) {
    sheet.showAutoRange(false);
    if (sheet.autoRange()) sheet.selectGain(0);
    sheet.setContinuous(false);
    sheet.setBulk(false);
    graphView->showScopeControls(true);
    bulkPanel->HideAnalysis();
    dataFileSheet->showBulkFiles(false);
    graphView->setBottomAxisAutomatic(true);
  } else {
    sheet.showAutoRange(true);
    graphView->showScopeControls(false);
    bulkPanel->SelectDbm();
    graphView->bottomAxisAsSheet();
  }
  BuildChannelSeries();
}

}  // namespace zerin
