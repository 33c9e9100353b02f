// Bulk and scope mode in the window: the wiring of their controls and the helpers the capture,
// the analysis panel and the bulk file group share.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "bulk/bulk_capture.h"
#include "gui/fm_zerin.h"
#include "gui/picture_button.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {

constexpr int kFieldMax = 32767;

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

bool leftButton(QEvent* event) {
  return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

void setField(QSpinBox* field, int value) { field->setValue(std::clamp(value, 0, kFieldMax)); }

}  // namespace

void TfmZerin::ConnectBulkControls() {
  connect(cbBulkSampling, &QCheckBox::clicked, this, &TfmZerin::cbBulkSamplingClick);
  connect(btnSamplingSpeed, &QPushButton::clicked, this, &TfmZerin::btnSamplingSpeedClick);
  connect(cbSamplingRate, &QComboBox::currentIndexChanged, this, &TfmZerin::cbSamplingRateChange);
  connect(Button1, &QPushButton::clicked, this, &TfmZerin::Button1Click);
  connect(bSLeft, &QPushButton::clicked, this, &TfmZerin::bSLeftClick);
  connect(bSRight, &QPushButton::clicked, this, &TfmZerin::bSRightClick);
  connect(bCancelJob, &QPushButton::clicked, this, &TfmZerin::bCancelJobClick);
  connect(bBulkToFile, &QPushButton::clicked, this, &TfmZerin::bBulkToFileClick);
  connect(bSaveBulk, &QToolButton::clicked, this, &TfmZerin::bSaveBulkClick);
  connect(bLoadBulk, &QToolButton::clicked, this, &TfmZerin::bLoadBulkClick);

  new EventHook(lbltotalt, [this](QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && leftButton(event)) lbltotaltClick();
    return false;
  });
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

void TfmZerin::SyncStartEnabled() { imSTART->setEnabled(!bulkCapture && !bulkSession.jobRunning); }

std::array<bool, 24> TfmZerin::FirstMeterTicked() const {
  std::array<bool, 24> ticked{};
  const auto& entries = channelMap.entries();
  const size_t n = std::min(ticked.size(), entries.size());
  for (size_t c = 0; c < n; ++c) ticked[c] = entries[c] == CheckState::Ticked;
  return ticked;
}

BulkWindow TfmZerin::BulkFields() const {
  return {edStartH->value(), edStartM->value(), edStartS->value(),
          edIntH->value(),   edIntM->value(),   edIntS->value()};
}

void TfmZerin::ShowBulkStart(const BulkWindow& w) {
  setField(edStartH, w.startH);
  setField(edStartM, w.startM);
  setField(edStartS, w.startS);
}

void TfmZerin::ShowBulkInterval(int hours, int minutes, int seconds) {
  setField(edIntH, hours);
  setField(edIntM, minutes);
  setField(edIntS, seconds);
}

void TfmZerin::ShowBulkRun(const std::string& countText, const std::string& totalCountText,
                           const std::string& lengthText, int hours, int minutes, int seconds) {
  lbCount->setText(QString::fromStdString(countText));
  lbltotalcount->setText(QString::fromStdString(totalCountText));
  lbltotalt->setText(QString::fromStdString(lengthText));
  ShowBulkInterval(hours, minutes, seconds);
  tbBulkAnalysis->show();
}

}  // namespace zerin
