// The graph view's wiring, the settings it keeps, the mode and unit, and what runs read.
#include "gui/views/graph_view.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include "bulk/scope_trace.h"
#include "gui/bulk_graph_sink.h"
#include "gui/views/graph_legend.h"
#include "gui/views/graph_sink.h"
#include "run/acquisition.h"

namespace zerin {

// Every entry of the "Line Graph" list is drawn by the view, in its series' colour.
class TLineGraphDelegate final : public QStyledItemDelegate {
 public:
  explicit TLineGraphDelegate(GraphView& view) : QStyledItemDelegate(&view), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    view_.lbCfgGraphDrawItem(painter, option.rect, index.row(),
                             option.state.testFlag(QStyle::State_Selected));
  }

 private:
  GraphView& view_;
};

GraphView::GraphView(const ChannelMap& channels, const Acquisition& acq, QObject* parent)
    : QObject(parent), channels_(channels), acq_(acq) {
  sheet_ = buildSheet();
  page_ = buildPage();
  liveSink_ = std::make_unique<WindowGraphSink>(Chart1);
  connectControls();
}

GraphView::~GraphView() = default;

void GraphView::connectControls() {
  connect(cbGraphScroll, &QCheckBox::toggled, this, &GraphView::cbGraphScrollClick);
  connect(cbXAxisAuto, &QCheckBox::toggled, this, &GraphView::cbXAxisAutoClick);
  // The minor grids change only when the operator clicks their boxes.
  connect(cbXMinorGrid, &QCheckBox::clicked, this, &GraphView::cbXMinorGridClick);
  connect(cbYminorGrid, &QCheckBox::clicked, this, &GraphView::cbYminorGridClick);
  connect(cbYMinorGridRel, &QCheckBox::clicked, this, &GraphView::cbYminorGridClick);
  connect(btnChangeColor, &QPushButton::clicked, this, &GraphView::btnChangeColorClick);
  connect(lbCfgGraph, &QListWidget::itemDoubleClicked, this, &GraphView::btnChangeColorClick);
  lbCfgGraph->setItemDelegate(new TLineGraphDelegate(*this));

  // The automatic bottom axis follows the data at every redraw.
  connect(Chart1, &QCustomPlot::beforeReplot, this, &GraphView::followData);
  // Mouse zoom: remember the ranges of before the first zoom; a double click restores them.
  connect(Chart1->selectionRect(), &QCPSelectionRect::started, this,
          [this](QMouseEvent*) { rememberRangesBeforeZoom(); });
  connect(Chart1->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect&, QMouseEvent*) {
            zoomed_ = true;
            liveSink_->setFollow(WindowGraphSink::Follow::Operator);
          });
  connect(Chart1, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    if (Chart1->axisRect()->rect().contains(event->pos())) UndoZoom();
  });
  Chart1->installEventFilter(this);
  Chart1->setMouseTracking(true);
  connect(btnWholeRun, &QPushButton::clicked, this, &GraphView::showWholeRun);
}

// A double click is announced before the chart handles it, so that the bulk view can read the
// zoomed range before the zoom is undone.
bool GraphView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Chart1 && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit chartDoubleClicked();
  if (watched == Chart1 && chartMouseEvent(event)) return true;
  return QObject::eventFilter(watched, event);
}

// ---- start-up ----

void GraphView::prepareChart() {
  Chart1->setBackground(QColor(240, 240, 240));
  Chart1->legend->setBrush(QColor(243, 240, 234));
  Chart1->xAxis->setRange(0, edNPoints->value());
  bottomAxisAutomatic_ = false;
}

void GraphView::setUp() {
  applyVerticalRange();
  Chart1->yAxis->grid()->setSubGridVisible(false);
  Chart1->xAxis->grid()->setSubGridVisible(false);
  bottomAxisAsSheet();
}

// ---- settings ----

void GraphView::loadSettings(const Settings& s) {
  edNPoints->setValue(s.nPoints);
  cbGraphScroll->setChecked(s.scroll);
  cbShowGraph->setChecked(s.showGraph);
  cbYminorGrid->setChecked(s.yminor);
  cbYMinorGridRel->setChecked(s.yminorRel);
  GraphRanges r;
  r.AYMax = s.ymaxAbs;
  r.AYmin = s.yminAbs;
  r.RYmax = s.ymaxRel;
  r.RYmin = s.yminRel;
  r.AYLMax = s.ymaxAbsLog;
  r.AYLmin = s.yminAbsLog;
  r.RYLmax = s.ymaxRelLog;
  r.RYLmin = s.yminRelLog;
  setRanges(r);
  edRpS->setValue(s.rps);
}

void GraphView::saveSettings(Settings& s) {
  keepTypedRanges();
  s.rps = edRpS->value();
  s.nPoints = edNPoints->value();
  s.scroll = cbGraphScroll->isChecked();
  s.showGraph = cbShowGraph->isChecked();
  s.ymaxAbs = ranges_.AYMax;
  s.yminAbs = ranges_.AYmin;
  s.yminor = cbYminorGrid->isChecked();
  s.ymaxRel = ranges_.RYmax;
  s.yminRel = ranges_.RYmin;
  s.yminorRel = cbYMinorGridRel->isChecked();
  s.ymaxAbsLog = ranges_.AYLMax;
  s.yminAbsLog = ranges_.AYLmin;
  s.ymaxRelLog = ranges_.RYLmax;
  s.yminRelLog = ranges_.RYLmin;
  s.colors = seriesColours();
}

void GraphView::setRanges(const GraphRanges& r) {
  ranges_ = r;
  edYMaxAbs->setValue(absFieldsShowMw_ ? r.AYLMax : r.AYMax);
  edYMinAbs->setValue(absFieldsShowMw_ ? r.AYLmin : r.AYmin);
  edYMaxRel->setValue(relFieldsShowMw_ ? r.RYLmax : r.RYmax);
  edYMinRel->setValue(relFieldsShowMw_ ? r.RYLmin : r.RYmin);
}

// ---- mode and unit ----

void GraphView::setMode(bool relative, bool milliWatt) {
  relative_ = relative;
  gbVertRel->setVisible(relative);
  gbVertAbs->setVisible(!relative);
  if (milliWatt != milliWatt_) switchUnit(milliWatt);
  updateLeftTitle();
}

// ---- what runs read ----

void GraphView::takeCycleOptions(CycleOptions& o) const {
  o.showGraph = cbShowGraph->isChecked();
  o.scroll = cbGraphScroll->isChecked();
  o.nPoints = edNPoints->value();
}

void GraphView::takeScopeOptions(ScopeOptions& o) const {
  o.readingsPerSecond = edRpS->value();
  o.milliseconds = rbTSmSec->isChecked();
}

// ---- modes ----

void GraphView::showScopeControls(bool scope) {
  cbShowGraph->setVisible(!scope);
  gbTimeScale->setVisible(scope);
  if (!scope) hideTrigger();
}

void GraphView::setTimeScaleEnabled(bool enabled) { gbTimeScale->setEnabled(enabled); }

std::unique_ptr<WindowBulkSink> GraphView::bulkSink() {
  return std::make_unique<WindowBulkSink>(Chart1, bottomAxisAutomatic_);
}

}  // namespace zerin
