// The "Graph" setup sheet and what it does to the chart: the vertical range of the selected
// mode, scrolling and the automatic bottom axis, the minor grids, the series colours with the
// "Line Graph" list, the dBm/mW unit switch, and the mouse zoom.
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>

#include "gui/fm_zerin.h"

namespace zerin {

namespace {

constexpr int kPenWidth = 2;
constexpr int kTextIndent = 2;

// Every entry of the "Line Graph" list is drawn by the window, in its series' colour.
class TLineGraphDelegate final : public QStyledItemDelegate {
 public:
  explicit TLineGraphDelegate(TfmZerin& window) : QStyledItemDelegate(&window), w_(window) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    w_.lbCfgGraphDrawItem(painter, option.rect, index.row(),
                          option.state.testFlag(QStyle::State_Selected));
  }

 private:
  TfmZerin& w_;
};

bool inside(const QWidget* sheet, const QWidget* w) {
  return w && sheet && (w == sheet || sheet->isAncestorOf(w));
}

}  // namespace

void TfmZerin::ConnectGraphControls() {
  connect(cbGraphScroll, &QCheckBox::toggled, this, &TfmZerin::cbGraphScrollClick);
  connect(cbXAxisAuto, &QCheckBox::toggled, this, &TfmZerin::cbXAxisAutoClick);
  // The minor grids change only when the operator clicks their boxes.
  connect(cbXMinorGrid, &QCheckBox::clicked, this, &TfmZerin::cbXMinorGridClick);
  connect(cbYminorGrid, &QCheckBox::clicked, this, &TfmZerin::cbYminorGridClick);
  connect(cbYMinorGridRel, &QCheckBox::clicked, this, &TfmZerin::cbYminorGridClick);
  connect(btnChangeColor, &QPushButton::clicked, this, &TfmZerin::btnChangeColorClick);
  connect(lbCfgGraph, &QListWidget::itemDoubleClicked, this, &TfmZerin::lbCfgGraphDblClick);
  lbCfgGraph->setItemDelegate(new TLineGraphDelegate(*this));

  // Leaving the "Graph" or the "Measurement" sheet applies the vertical range: by another
  // sheet, another page, or the focus moving out of the sheet.
  const auto rangeSheet = [this](QWidget* sheet) {
    return sheet == tbSetupGraph || sheet == tbSetupMeasurement;
  };
  setupSheet_ = pcSetup->currentIndex();
  connect(pcSetup, &QTabWidget::currentChanged, this, [this, rangeSheet](int index) {
    if (rangeSheet(pcSetup->widget(setupSheet_))) tbSetupGraphExit();
    setupSheet_ = index;
  });
  connect(pcMain, &QTabWidget::currentChanged, this, [this, rangeSheet](int index) {
    if (pcMain->widget(index) != tbSetup && mainPage_ == tbSetup &&
        rangeSheet(pcSetup->currentWidget()))
      tbSetupGraphExit();
    mainPage_ = pcMain->widget(index);
  });
  mainPage_ = pcMain->currentWidget();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    for (QWidget* sheet : {tbSetupGraph, tbSetupMeasurement})
      if (inside(sheet, old) && !inside(sheet, now)) tbSetupGraphExit();
  });

  // The automatic bottom axis follows the data at every redraw.
  connect(Chart1, &QCustomPlot::beforeReplot, this, &TfmZerin::FollowData);
  // Mouse zoom: remember the ranges of before the first zoom; a double click restores them.
  connect(Chart1->selectionRect(), &QCPSelectionRect::started, this, [this](QMouseEvent*) {
    if (zoomed_) return;
    zoomX0_ = Chart1->xAxis->range().lower;
    zoomX1_ = Chart1->xAxis->range().upper;
    zoomY0_ = Chart1->yAxis->range().lower;
    zoomY1_ = Chart1->yAxis->range().upper;
  });
  connect(Chart1->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect&, QMouseEvent*) { zoomed_ = true; });
  connect(Chart1, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    if (Chart1->axisRect()->rect().contains(event->pos())) UndoZoom();
  });
}

// ---- vertical axis ----

// The vertical fields as typed go into the remembered pair each group shows, so that "Save
// Setup" and a unit switch keep them.
void TfmZerin::KeepTypedRanges() {
  (absFieldsShowMw ? AYLMax : AYMax) = edYMaxAbs->value();
  (absFieldsShowMw ? AYLmin : AYmin) = edYMinAbs->value();
  (relFieldsShowMw ? RYLmax : RYmax) = edYMaxRel->value();
  (relFieldsShowMw ? RYLmin : RYmin) = edYMinRel->value();
}

// Both limits at once, so that a range lying wholly above or below the current one is taken.
void TfmZerin::tbSetupGraphExit() {
  KeepTypedRanges();
  if (cbGraphRel->isChecked())
    Chart1->yAxis->setRange(edYMinRel->value(), edYMaxRel->value());
  else
    Chart1->yAxis->setRange(edYMinAbs->value(), edYMaxAbs->value());
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::cbYminorGridClick() {
  Chart1->yAxis->grid()->setSubGridVisible(cbYminorGrid->isChecked());
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::rbmWClick() { SwitchUnit(true); }
void TfmZerin::rbdBmClick() { SwitchUnit(false); }

// The vertical group of the selected mode keeps what it shows in the remembered pair it shows,
// then shows the pair of the new unit. The other group keeps what it shows.
void TfmZerin::SwitchUnit(bool toMw) {
  const bool relative = cbGraphRel->isChecked();
  QDoubleSpinBox* top = relative ? edYMaxRel : edYMaxAbs;
  QDoubleSpinBox* bottom = relative ? edYMinRel : edYMinAbs;
  bool& showsMw = relative ? relFieldsShowMw : absFieldsShowMw;
  double& dBmTop = relative ? RYmax : AYMax;
  double& dBmBottom = relative ? RYmin : AYmin;
  double& mWTop = relative ? RYLmax : AYLMax;
  double& mWBottom = relative ? RYLmin : AYLmin;
  (showsMw ? mWTop : dBmTop) = top->value();
  (showsMw ? mWBottom : dBmBottom) = bottom->value();
  showsMw = toMw;
  top->setValue(toMw ? mWTop : dBmTop);
  bottom->setValue(toMw ? mWBottom : dBmBottom);
  tbSetupGraphExit();
}

// ---- bottom axis ----

void TfmZerin::cbGraphScrollClick() {
  if (!cbGraphScroll->isChecked()) return;
  bottomAxisAutomatic = false;
  zoomed_ = false;
  const int n = edNPoints->value();
  const int count = acq.sampleCount;
  if (n < count)
    Chart1->xAxis->setRange(count - n, count);
  else
    Chart1->xAxis->setRange(0, n);
  cbXAxisAuto->setChecked(false);
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::cbXAxisAutoClick() {
  if (cbXAxisAuto->isChecked()) cbGraphScroll->setChecked(false);
  bottomAxisAutomatic = cbXAxisAuto->isChecked();
  zoomed_ = false;
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::cbXMinorGridClick() {
  Chart1->xAxis->grid()->setSubGridVisible(cbXMinorGrid->isChecked());
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::FollowData() {
  if (bottomAxisAutomatic && !zoomed_) Chart1->xAxis->rescale(true);
}

void TfmZerin::UndoZoom() {
  if (!zoomed_) return;
  zoomed_ = false;
  Chart1->xAxis->setRange(zoomX0_, zoomX1_);
  Chart1->yAxis->setRange(zoomY0_, zoomY1_);
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- series colours ----

void TfmZerin::lbCfgGraphDrawItem(QPainter* painter, const QRect& rect, int index, bool selected) {
  const QPalette& palette = lbCfgGraph->palette();
  painter->fillRect(rect, selected ? palette.highlight() : palette.base());
  QColor colour = palette.text().color();
  if (index >= 0 && index < Chart1->graphCount()) colour = Chart1->graph(index)->pen().color();
  painter->save();
  painter->setPen(colour);
  painter->setFont(lbCfgGraph->font());
  const QListWidgetItem* item = lbCfgGraph->item(index);
  painter->drawText(rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    item ? item->text() : QString());
  painter->restore();
}

void TfmZerin::btnChangeColorClick() {
  const int index = lbCfgGraph->currentRow();
  if (index < 0 || index >= Chart1->graphCount() || !lbCfgGraph->item(index)->isSelected()) return;
  QCPGraph* graph = Chart1->graph(index);
  uint32_t rgb = graph->pen().color().rgb() & 0xFFFFFFu;
  if (!prompts().chooseColor(rgb)) return;  // cancelled: the preset stays
  const QColor colour = QColor::fromRgb(rgb);
  graph->setPen(QPen(colour, kPenWidth));
  lbCfgGraph->item(index)->setForeground(colour);
  if (QCPAbstractLegendItem* entry = Chart1->legend->itemWithPlottable(graph))
    entry->setTextColor(colour);
  lbCfgGraph->viewport()->update();
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::lbCfgGraphDblClick() { btnChangeColorClick(); }

}  // namespace zerin
