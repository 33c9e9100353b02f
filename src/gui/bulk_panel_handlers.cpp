// The "Bulk Analysis" panel: the rate selector, "Update Graph" and the moves of its window
// (shifts, the chart after a mouse zoom, the whole run), "Cancel" and "Write to File". The run
// logic is BulkView and BulkExport; this file binds the panel to them and shows their results.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <climits>

#include "bulk/bulk_export.h"
#include "bulk/bulk_view.h"
#include "bulk/resampler.h"
#include "gui/bulk_graph_sink.h"
#include "gui/bulk_hooks.h"
#include "gui/fm_zerin.h"
#include "gui/views/graph_view.h"

namespace zerin {

void TfmZerin::cbSamplingRateChange(int index) {
  SelectRate(index, bulkSession.upsamp, bulkSession.downsamp);
}

void TfmZerin::Button1Click() {
  if (bulkSession.jobRunning) return;
  lblRes->hide();
  WindowJobHooks hooks(*this);
  const std::unique_ptr<WindowBulkSink> sink = graphView->bulkSink();
  BulkView view(rack, acq, bulkSession);
  view.options.ticked = FirstMeterTicked();
  view.options.relative = cbGraphRel->isChecked();
  view.options.envelope = cbEnvelope && cbEnvelope->isChecked();
  view.sink = sink.get();
  view.hooks = &hooks;
  BulkViewResult r;
  Guarded([&]() { r = view.UpdateGraph(BulkFields(), cbSamplingRate->currentIndex()); });
  // Nothing to report when another job was running, the window was empty or there was no file.
  if (!r.ran || r.unitText.empty()) return;
  tscale = r.tscale;
  lblUnitT->setText(QString::fromStdString(r.unitText));
  lblRes->setVisible(r.fullResolution);
  edSamplingRate->setValue(static_cast<int>(std::min<long long>(r.pointsDrawn, INT_MAX)));
  lbltpoints->setText(QString::fromStdString(r.pointsText));
  lblFidelity->setText(QString::fromStdString(r.fidelityText));
  pcMain->setCurrentWidget(tbDataGraph);
}

void TfmZerin::bSRightClick() {
  BulkWindow w = BulkFields();
  ShiftRight(w);
  ShowBulkStart(w);
  Button1Click();
}

void TfmZerin::bSLeftClick() {
  BulkWindow w = BulkFields();
  ShiftLeft(w);
  ShowBulkStart(w);
  Button1Click();
}

bool TfmZerin::TakeZoomedWindow() {
  if (!cbBulkSampling->isChecked() || bulkSession.jobRunning) return false;
  const BottomRange range = graphView->bottomRange();
  const BulkWindow w = WindowFromAxis(tscale, range.lower, range.upper);
  ShowBulkStart(w);
  ShowBulkInterval(w.intH, w.intM, w.intS);
  return true;
}

void TfmZerin::chart1DblClick() {
  if (TakeZoomedWindow()) Button1Click();
}

void TfmZerin::lbltotaltClick() {
  if (bulkSession.bulkFile.empty()) return;
  const BulkWindow w = WholeRunWindow(bulkSession.header);
  ShowBulkStart(w);
  ShowBulkInterval(w.intH, w.intM, w.intS);
}

void TfmZerin::bCancelJobClick() { bulkSession.canceljob = true; }

void TfmZerin::bBulkToFileClick() {
  if (bulkSession.jobRunning || !csvFile) return;
  BulkExportRequest request;
  request.fileName = DataFileName();
  request.csvSelected = rbCSV->isChecked() && !request.fileName.empty();
  request.append = cbCSVAppend->isChecked();
  request.comment = edFileComment->text().toStdString();
  request.window = BulkFields();
  request.ticked = FirstMeterTicked();
  request.relative = cbGraphRel->isChecked();
  if (request.csvSelected) csvAppend = request.append;
  WindowJobHooks hooks(*this);
  BulkExport exporter(rack, acq, bulkSession, *csvFile);
  exporter.hooks = &hooks;
  Guarded([&]() { exporter.WriteToFile(request); });
}

}  // namespace zerin
