// Bulk and scope mode in the window: the wiring of their controls and the helpers the capture,
// the analysis panel and the bulk file group share.
#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>

#include "bulk/bulk_capture.h"
#include "gui/fm_zerin.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"

namespace zerin {

namespace {

// Hands the events of one object to a function before the object sees them; true consumes.
class EventHook final : public QObject {
 public:
  EventHook(QObject* watched, std::function<bool(QEvent*)> handler)
      : QObject(watched), handler_(std::move(handler)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

 private:
  std::function<bool(QEvent*)> handler_;
};

}  // namespace

void TfmZerin::ConnectBulkControls() {
  connect(measurementSheet, &MeasurementSheet::bulkClicked, this, &TfmZerin::cbBulkSamplingClick);
  connect(measurementSheet, &MeasurementSheet::samplingSpeedAsked, this,
          &TfmZerin::btnSamplingSpeedClick);
  connect(bulkPanel, &BulkPanel::updateRequested, this, &TfmZerin::Button1Click);
  connect(bulkPanel, &BulkPanel::writeRequested, this, &TfmZerin::bBulkToFileClick);
  // The unit of the trigger panel is also the unit of the vertical axis.
  connect(bulkPanel, &BulkPanel::unitChosen, this,
          [this](bool milliWatt) { graphView->setMode(measurementSheet->relative(), milliWatt); });
  connect(dataFileSheet, &DataFileSheet::bulkSaveRequested, this, &TfmZerin::bSaveBulkClick);
  connect(dataFileSheet, &DataFileSheet::bulkLoadRequested, this, &TfmZerin::bLoadBulkClick);

  // The zoomed range is read before the chart's own double-click handling (which may put the
  // axes back to their ranges of before the zoom); the update follows once that is done.
  connect(graphView, &GraphView::chartDoubleClicked, this, [this]() {
    if (TakeZoomedWindow())
      QMetaObject::invokeMethod(this, &TfmZerin::Button1Click, Qt::QueuedConnection);
  });
  // Closing the window ends a capture or a job in progress, so that the program can end.
  new EventHook(this, [this](QEvent* event) {
    if (event->type() == QEvent::Close) {
      StopFastCapture();
      bulkSession.canceljob = true;
    }
    return false;
  });
}

void TfmZerin::StopFastCapture() {
  if (bulkCapture) bulkCapture->acquisitionStop = true;
}

void TfmZerin::SyncStartEnabled() {
  buttonBar->EnableStart(!bulkCapture && !bulkSession.jobRunning);
}

std::array<bool, 24> TfmZerin::FirstMeterTicked() const {
  std::array<bool, 24> ticked{};
  const auto& entries = channelMap.entries();
  const size_t n = std::min(ticked.size(), entries.size());
  for (size_t c = 0; c < n; ++c) ticked[c] = entries[c] == CheckState::Ticked;
  return ticked;
}

void TfmZerin::ShowBulkRun(const std::string& countText, const std::string& totalCountText,
                           const std::string& lengthText, int hours, int minutes, int seconds) {
  dataTableView->ShowCount(QString::fromStdString(countText));
  bulkPanel->ShowRun(totalCountText, lengthText, hours, minutes, seconds);
}

}  // namespace zerin
