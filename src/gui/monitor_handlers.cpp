// The watch over the paths in the window: the Monitor sheet's settings taken at a run's start,
// the files beside the data file, the data table's change rows and the failed count in the
// status line, and the run report at the end of a run and on demand.
#include <QFileInfo>
#include <QString>

#include "gui/fm_zerin.h"
#include "gui/report_plot.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/monitor_sheet.h"
#include "gui/views/status_bar_view.h"
#include "run/run_report.h"

namespace zerin {

namespace {
constexpr const char* kReportSuffix = ".report.html";
}

void TfmZerin::ConnectMonitor() {
  if (!reportPlotter()) SetReportPlotter(DrawChangePlot);
  dataTableView->ShowChangesOf(&monitor);
  connect(monitorSheet, &MonitorSheet::reportAsked, this, &TfmZerin::RunReportClick);
  monitor.onFail = [this](int g, const std::string& why) {
    Memo("CH" + std::to_string(g + 1) + " fails: " + why);
    graphView->limitsChanged();
  };
  // A line of the events or extremes file that cannot be written is told once until one is
  // written again.
  monitor.onWriteError = [this](const std::string& text) {
    Memo(text);
    prompts().notice(MsgKind::Warning, text);
  };
}

bool TfmZerin::StartMonitor() {
  MonitorSettings s;
  std::string error;
  if (!monitorSheet->settings(s, error)) {
    monitorSheet->showProblem(QString::fromStdString(error));
    prompts().message(MsgKind::Warning, MsgButtons::Ok, "Monitor settings: " + error);
    return false;
  }
  monitorSheet->showProblem({});
  monitor.Configure(s);
  monitor.journal = acq.journal;
  const bool file = dataFile.writes();
  const std::string name = dataFile.name();
  if (!monitor.StartRun(file && s.eventDb > 0 ? EventsPathFor(name) : std::string(),
                        file ? ExtremesPathFor(name) : std::string(), error))
    HandleError(error);
  statusBar->ShowFailed(0, monitor.judging());
  // The graph's pick of the channels that failed, offered while limits are watched; a new run
  // starts with none failed.
  if (monitor.judging())
    graphView->setFailingLimit([this](int g) { return monitor.verdict(g).failed; });
  else
    graphView->setFailingLimit(nullptr);
  graphView->limitsChanged();
  return true;
}

void TfmZerin::EndMonitor() {
  monitor.EndRun();
  dataTableView->RefreshTables();
  statusBar->ShowFailed(monitor.failedCount(), monitor.judging());
  if (dataFile.writes() && acq.sampleCount > 0) {
    const std::string path = dataFile.name() + kReportSuffix;
    if (WriteRunReport(path, false)) Memo("Run report: " + path);
  }
}

bool TfmZerin::WriteRunReport(const std::string& path, bool asked) {
  const RunMode mode = run ? run->mode() : RunMode::Timed;
  const bool continuous = mode == RunMode::Continuous;
  const RunReport report = GatherReport(
      monitor, acq, rack, channelMap, runJournal.feed,
      {{"Mode", std::string(continuous ? "continuous" : "timed") +
                    (acq.options.relative ? ", relative power" : ", absolute power")},
       {"Period ms", continuous ? "continuous" : std::to_string(run ? run->periodMs : 0)},
       {"Samples", std::to_string(acq.sampleCount)},
       {"Data file", dataFile.writes() ? dataFile.name() : "none"}});
  std::string error;
  if (!WriteReport(path, report, error)) {
    if (asked)
      HandleError(error);
    else
      Memo("Run report not written: " + error);
    return false;
  }
  return true;
}

void TfmZerin::RunReportClick() {
  FileDialog dialog;
  dialog.title = "Save Run Report";
  dialog.filter = "HTML File (*.html)|*.html";
  dialog.defaultExtension = "html";
  dialog.initialPath = dataFile.writes() ? dataFile.name() + kReportSuffix : "report.html";
  const std::string path = prompts().saveFile(dialog);
  if (path.empty()) return;
  if (WriteRunReport(path, true))
    statusBar->Confirm(QStringLiteral("Report written: ") +
                       QFileInfo(QString::fromStdString(path)).fileName());
}

void TfmZerin::LoadMonitorSettings(const Settings& s) {
  std::string problems;
  const MonitorSettings m = MonitorFromSettings(s, problems);
  monitorSheet->setSettings(m);
  monitor.Configure(m);
  if (!problems.empty()) {
    monitorSheet->showProblem(QString::fromStdString("Settings file: " + problems));
    Memo("Settings [Monitor]: " + problems);
  }
}

void TfmZerin::SaveMonitorSettings(Settings& s) const {
  MonitorSettings m;
  std::string error;
  // A sheet that cannot be read keeps what the file has.
  if (monitorSheet->settings(m, error)) MonitorToSettings(m, s);
}

}  // namespace zerin
