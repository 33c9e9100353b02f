#include "gui/views/graph_legend.h"

#include <qcustomplot.h>

#include <algorithm>

namespace zerin {

namespace {

constexpr int kBox = 10;       // check box side
constexpr int kBoxGap = 4;     // between the box and the line
constexpr int kWheelRows = 3;  // entries per wheel notch

// A legend entry with a check box; `paged` entries (outside the page shown) take no room and
// draw nothing.
class TLegendEntry final : public QCPPlottableLegendItem {
 public:
  TLegendEntry(QCPLegend* legend, QCPAbstractPlottable* series)
      : QCPPlottableLegendItem(legend, series) {}

  bool paged = false;

  int rowHeight() const {
    const QFontMetrics metrics(getFont());
    return std::max(metrics.height(), mParentLegend->iconSize().height());
  }
  QRect boxRect() const {
    return {mRect.left(), mRect.top() + (rowHeight() - kBox) / 2, kBox, kBox};
  }

 protected:
  void draw(QCPPainter* painter) override {
    if (paged || !mPlottable) return;
    const QRect box = boxRect();
    painter->setPen(QPen(Qt::darkGray, 1));
    painter->setBrush(Qt::white);
    painter->drawRect(box);
    if (mPlottable->visible()) {
      painter->setPen(QPen(Qt::black, 1.6));
      const QPointF tick[] = {{box.left() + 2.0, box.top() + 5.0},
                              {box.left() + 4.5, box.bottom() - 1.5},
                              {box.right() - 1.5, box.top() + 2.0}};
      painter->drawPolyline(tick, 3);
    }
    // Line and title as a plain entry draws them, right of the box, the title in the series
    // colour whatever colour the entry was given when listed.
    const QRect whole = mRect;
    mRect.setLeft(box.right() + 1 + kBoxGap);
    mTextColor = mPlottable->pen().color();
    QCPPlottableLegendItem::draw(painter);
    mRect = whole;
  }

  QSize minimumOuterSizeHint() const override {
    if (paged) return {0, 0};
    QSize size = QCPPlottableLegendItem::minimumOuterSizeHint();
    size.rwidth() += kBox + kBoxGap;
    return size;
  }
};

std::vector<TLegendEntry*> entriesOf(QCPLegend* legend) {
  std::vector<TLegendEntry*> entries;
  for (int i = 0; i < legend->itemCount(); ++i)
    if (auto* e = dynamic_cast<TLegendEntry*>(legend->item(i))) entries.push_back(e);
  return entries;
}

// Entries added the plain way (addToLegend) become check-box entries, in the same order.
void adopt(QCPLegend* legend) {
  std::vector<QCPAbstractPlottable*> series;
  bool plain = false;
  for (int i = 0; i < legend->itemCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
    if (!item) continue;
    if (!dynamic_cast<TLegendEntry*>(item)) plain = true;
    series.push_back(item->plottable());
  }
  if (!plain) return;
  legend->clearItems();
  for (QCPAbstractPlottable* s : series) legend->addItem(new TLegendEntry(legend, s));
}

}  // namespace

TGraphLegend::TGraphLegend(QCustomPlot* chart, QCPLayoutGrid* column)
    : QObject(chart), chart_(chart) {
  QCPLegend* legend = chart->legend;
  legend->setRowSpacing(0);
  legend->setSelectableParts(QCPLegend::spNone);
  legend->setIconSize(18, 10);
  pager_ = new QCPTextElement(chart, QString());
  QFont small = legend->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  pager_->setFont(small);
  pager_->setTextColor(Qt::darkGray);
  column->addElement(0, 0, legend);
  column->addElement(1, 0, pager_);
  column->addElement(2, 0, new QCPLayoutElement(chart));
  column->setRowStretchFactor(0, 0.001);
  column->setRowStretchFactor(1, 0.001);
  column->setRowStretchFactor(2, 1);
  column->setRowSpacing(0);

  connect(chart, &QCustomPlot::beforeReplot, this, &TGraphLegend::prepare);
  connect(chart, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) click(event->pos());
  });
  connect(chart, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!chart_->legend->outerRect().contains(at) && !pager_->outerRect().contains(at)) return;
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) scroll(-notches * kWheelRows);
  });
}

void TGraphLegend::list(const std::vector<QCPAbstractPlottable*>& series) {
  QCPLegend* legend = chart_->legend;
  legend->clearItems();
  for (QCPAbstractPlottable* s : series) legend->addItem(new TLegendEntry(legend, s));
}

std::vector<QCPAbstractPlottable*> TGraphLegend::listed() const {
  std::vector<QCPAbstractPlottable*> series;
  for (int i = 0; i < chart_->legend->itemCount(); ++i)
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart_->legend->item(i)))
      series.push_back(item->plottable());
  return series;
}

QString TGraphLegend::pageText() const { return pager_->text(); }

// Decides the page before the layout: as many entries as the chart's height holds.
void TGraphLegend::prepare() {
  QCPLegend* legend = chart_->legend;
  adopt(legend);
  const std::vector<TLegendEntry*> entries = entriesOf(legend);
  const int n = static_cast<int>(entries.size());
  if (n == 0) {
    first_ = 0;
    pageSize_ = 0;
    pager_->setText(QString());
    return;
  }
  const QMargins em = entries.front()->margins();
  const int row = entries.front()->rowHeight() + em.top() + em.bottom();
  int height = chart_->viewport().height();
  if (QCPLayoutElement* title = chart_->plotLayout()->element(0, 0))
    height -= title->minimumOuterSizeHint().height();
  const QMargins lm = legend->margins();
  height -= lm.top() + lm.bottom();
  int rows = std::max(1, height / std::max(1, row));
  if (n > rows) {
    pager_->setText(QStringLiteral("%1-%2 of %3").arg(n).arg(n).arg(n));
    rows = std::max(
        1, (height - static_cast<QCPLayoutElement*>(pager_)->minimumOuterSizeHint().height()) /
               std::max(1, row));
  }
  pageSize_ = std::min(n, rows);
  first_ = std::clamp(first_, 0, n - pageSize_);
  for (int i = 0; i < n; ++i) entries[i]->paged = i < first_ || i >= first_ + pageSize_;
  pager_->setText(pageSize_ < n
                      ? QStringLiteral("%1-%2 of %3").arg(first_ + 1).arg(first_ + pageSize_).arg(n)
                      : QString());
}

QPoint TGraphLegend::checkBoxCentre(const QCPAbstractPlottable* series) const {
  for (TLegendEntry* e : entriesOf(chart_->legend))
    if (e->plottable() == series && !e->paged) return e->boxRect().center();
  return {};
}

bool TGraphLegend::click(const QPoint& pos) {
  if (!pager_->text().isEmpty() && pager_->outerRect().contains(pos)) {
    const int n = static_cast<int>(entriesOf(chart_->legend).size());
    first_ = first_ + pageSize_ >= n ? 0 : first_ + pageSize_;
    chart_->replot(QCustomPlot::rpQueuedReplot);
    return true;
  }
  for (TLegendEntry* e : entriesOf(chart_->legend)) {
    if (e->paged || !e->outerRect().contains(pos)) continue;
    e->plottable()->setVisible(!e->plottable()->visible());
    chart_->replot(QCustomPlot::rpQueuedReplot);
    return true;
  }
  return false;
}

void TGraphLegend::scroll(int entries) {
  first_ = std::max(0, first_ + entries);  // the upper end is clamped when the page is laid out
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace zerin
