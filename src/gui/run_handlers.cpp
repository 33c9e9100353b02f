// The live run in the window: START and STOP, the timed run's timer and countdown, "Execute
// one acquisition", the reset buttons and the mode interlocks. The run logic itself is the
// RunController and the Acquisition; this file binds the controls to them.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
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
  w_.dataTableView->ShowDate(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
  if (TUSBOPM* m = w_.rack.meter(0)) {
    const int k = std::clamp(w_.lbWaveLength->currentIndex(), 0, kWaveIndexes - 1);
    w_.dataTableView->ShowWaveLength(m->waveTable[k]);
  }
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

void TfmZerin::HandleError(const std::string& text) {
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
  acq.table = &dataTable;
  acq.beforeCycle = [this]() { TakeCycleOptions(); };
  acq.onSample = [this](int n) { SampleTaken(n); };
  acq.health.memo = [this](const std::string& line) {
    Memo(line);
    if (station) station->RefreshMeters();
  };
  connect(timerCountDown, &QTimer::timeout, this, &TfmZerin::timerCountDownTimer);
  connect(Button2, &QPushButton::clicked, this, &TfmZerin::Button2Click);
  connect(btnResetSample, &QPushButton::clicked, this, &TfmZerin::btnResetSampleClick);
  connect(btnResetTimer, &QPushButton::clicked, this, &TfmZerin::btnResetTimerClick);
  connect(cbContSampling, &QCheckBox::clicked, this, &TfmZerin::cbContSamplingClick);
  connect(cbScope, &QCheckBox::clicked, this, &TfmZerin::cbScopeClick);
}

// What the cycle reads from the controls, taken at the start of every cycle.
void TfmZerin::TakeCycleOptions() {
  CycleOptions& o = acq.options;
  o.relative = cbGraphRel->isChecked();
  graphView->takeCycleOptions(o);
  o.measureTemperature = cbTemp->isChecked();
  o.celsius = rbCelcius->isChecked();
  o.waveLengthText = lbWaveLength->currentText().toStdString();
  acq.record = WithStore(CurrentRecordSink());
}

// After a cycle: the count label now, the tables at screen rate.
void TfmZerin::SampleTaken(int n) {
  dataTableView->SampleWritten(n);
  station->SampleTaken();
}

// ---- START ----

void TfmZerin::imSTARTMouseDown() {
  // Without a meter there is nothing to run: the window stays idle.
  if (rack.activeOPM < 0) {
    prompts().message(MsgKind::Error, MsgButtons::Ok, "NO valid module selected");
    return;
  }
  cbRemote->setChecked(true);
  rack.Remote(true);
  acq.ClearNanCounts();
  const bool fast = cbScope->isChecked() || cbBulkSampling->isChecked();
  if (!fast) {
    const std::string problem = DataFileProblemAtStart();
    if (!problem.empty()) {
      const FitOffer offer = OfferChannelsThatFit(*this, problem);
      if (offer == FitOffer::NotAsked) prompts().message(MsgKind::Warning, MsgButtons::Ok, problem);
      if (offer != FitOffer::Accepted) return;
    }
  }
  if (acq.sampleCount > 0 && !fast) run->AskAppend();
  if (dataFileSheet->kind() == DataFileKind::Csv) Guarded([this]() { OpenCsvAtStart(); });
  if (!bulksaved) {
    if (prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, kUnsavedBulk) !=
        MsgResult::Yes) {
      pcMain->setCurrentWidget(tbSetup);
      pcSetup->setCurrentWidget(tbSetupDataFile);
      return;
    }
    bulksaved = true;
  }
  ClearSeries();
  QWidget* page = cbScope->isChecked() ? tbDataGraph : pcMain->currentWidget();
  if (page != tbDataTable && page != tbDataGraph) page = tbDataTable;
  pcMain->setTabVisible(pcMain->indexOf(tbSetup), false);
  pcMain->setCurrentWidget(page);

  if (cbContSampling->isChecked()) {
    pcMain->setCurrentWidget(tbDataTable);
    // The bottom axis follows the Graph sheet's boxes.
    graphView->bottomAxisAsSheet();
    TakeRunSettings();
    WriteContinuousHeader();
    StoreRunStarted("continuous");
    Guarded([this]() { run->RunContinuous(); });
  } else if (fast) {
    StartFastCapture();
  } else {
    StartRun();
  }
}

// What the run controller reads from the two time panels and the boxes.
void TfmZerin::TakeRunSettings() {
  run->periodMs = static_cast<int>(std::min<int64_t>(ts->GetTotalMilliseconds(), INT_MAX));
  run->periodSeconds = ts->TotalSeconds();
  run->testLength = cbTestLen->isChecked();
  run->testLengthSeconds = tsm->TotalSeconds();
  run->showCountdown = cbSHowCOuntDown->isChecked();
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
    run->countDown = ts->TotalSeconds();
  }
}

// ---- buttons of the Measurement sheet ----

void TfmZerin::Button2Click() {
  Guarded([this]() { acq.AcquireOnce(); });
  dataTableView->RefreshTables();
  pcMain->setCurrentWidget(tbDataTable);
}

void TfmZerin::btnResetSampleClick() {
  ClearSeries();
  acq.sampleCount = 0;
}

void TfmZerin::btnResetTimerClick() {
  ts->SetHours(0);
  ts->SetMinutes(0);
  ts->SetSeconds(1);
  ts->SetMilliSeconds(0);
}

void TfmZerin::ClearSeries() { graphView->clearSeries(); }

// ---- mode interlocks ----

bool TfmZerin::RunGoing() const { return run && run->going(); }

void TfmZerin::cbContSamplingClick() {
  if (RunGoing()) {
    if (cbContSampling->isChecked()) cbContSampling->setChecked(false);
    return;
  }
  // The bottom axis stays as the Graph sheet's "Scroll" and "XAxis Auto" show it.
  graphView->bottomAxisAsSheet();
  if (cbContSampling->isChecked()) {
    cbBulkSampling->setChecked(false);
    cbScope->setChecked(false);
    bulkPanel->HideAnalysis();
  }
  graphView->showScopeControls(false);
  dataFileSheet->showBulkFiles(false);
  rbAutoRange->show();
  BuildChannelSeries();
}

void TfmZerin::cbScopeClick() {
  if (RunGoing()) {
    if (cbScope->isChecked()) cbScope->setChecked(false);
    return;
  }
  if (cbScope->isChecked()) {
    rbAutoRange->hide();
    if (rbAutoRange->isChecked()) gainButtons[0]->setChecked(true);
    cbContSampling->setChecked(false);
    cbBulkSampling->setChecked(false);
    graphView->showScopeControls(true);
    bulkPanel->HideAnalysis();
    dataFileSheet->showBulkFiles(false);
    graphView->setBottomAxisAutomatic(true);
  } else {
    rbAutoRange->show();
    graphView->showScopeControls(false);
    bulkPanel->SelectDbm();
    graphView->bottomAxisAsSheet();
  }
  BuildChannelSeries();
}

}  // namespace zerin
