// What the "Bulk Analysis" panel asks of the window: "Update Graph" (also after a shift or a
// mouse zoom on the chart) and "Write to File". The run logic is BulkView and BulkExport; this
// file hands them the panel's window and the window's channels, and the panel shows the result.
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "bulk/bulk_export.h"
#include "bulk/bulk_view.h"
#include "gui/bulk_graph_sink.h"
#include "gui/bulk_hooks.h"
#include "gui/fm_zerin.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/status_bar_view.h"

namespace zerin {

void TfmZerin::Button1Click() {
  if (bulkSession.jobRunning) return;
  bulkPanel->HideFullResolution();
  WindowJobHooks hooks(*this);
  const std::unique_ptr<WindowBulkSink> sink = graphView->bulkSink();
  BulkView view(rack, acq, bulkSession);
  view.options.ticked = FirstMeterTicked();
  view.options.relative = measurementSheet->relative();
  view.options.envelope = bulkPanel->Envelope();
  view.sink = sink.get();
  view.hooks = &hooks;
  BulkViewResult r;
  Guarded([&]() { r = view.UpdateGraph(bulkPanel->Window(), bulkPanel->RateIndex()); });
  // Nothing to report when another job was running, the window was empty or there was no file.
  if (!r.ran || r.unitText.empty()) return;
  tscale = r.tscale;
  graphView->setBottomTitleTime(QString::fromStdString(r.unitText).toLower());
  bulkPanel->ShowViewResult(r);
  pcMain->setCurrentWidget(tbDataGraph);
}

bool TfmZerin::TakeZoomedWindow() {
  if (!measurementSheet->bulk() || bulkSession.jobRunning) return false;
  const BottomRange range = graphView->bottomRange();
  bulkPanel->ShowWindow(WindowFromAxis(tscale, range.lower, range.upper));
  return true;
}

void TfmZerin::chart1DblClick() {
  if (TakeZoomedWindow()) Button1Click();
}

void TfmZerin::bBulkToFileClick() {
  if (bulkSession.jobRunning || !csvFile) return;
  BulkExportRequest request;
  request.fileName = DataFileName();
  request.csvSelected = dataFileSheet->kind() == DataFileKind::Csv && !request.fileName.empty();
  request.append = dataFileSheet->csvAppend();
  request.comment = dataFileSheet->comment().toStdString();
  request.window = bulkPanel->Window();
  request.ticked = FirstMeterTicked();
  request.relative = measurementSheet->relative();
  if (request.csvSelected) csvAppend = request.append;
  // An export that starts an existing file again asks first, as a run does.
  if (request.csvSelected && !ConfirmOverwriteAtStart()) return;
  WindowJobHooks hooks(*this);
  BulkExport exporter(rack, acq, bulkSession, *csvFile);
  exporter.hooks = &hooks;
  BulkExportResult r;
  Guarded([&]() { r = exporter.WriteToFile(request); });
  if (r.written && !r.cancelled)
    statusBar->Confirm(QStringLiteral("%1 rows written to %2")
                           .arg(r.rows)
                           .arg(QFileInfo(QString::fromStdString(request.fileName)).fileName()));
  else if (r.cancelled)
    statusBar->Confirm(QStringLiteral("Write to File cancelled"));
}

}  // namespace zerin
