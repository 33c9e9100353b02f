// Moving about the chart: the mouse wheel zooms both axes about the pointer, a drag with the
// middle button (or with Shift and the left button) pans them, and "Whole run" shows the whole
// run again. A zoom or a pan stops the automatic bottom axis from following the data until the
// reset; a double click still goes back to the ranges of before the first zoom.
#include <qcustomplot.h>

#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QWheelEvent>
#include <cmath>

#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {

// One notch of the wheel (120 eighths of a degree) zooms in by this factor.
constexpr double kZoomPerNotch = 0.8;

bool startsPan(const QMouseEvent* e) {
  return e->button() == Qt::MiddleButton ||
         (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::ShiftModifier));
}

}  // namespace

void GraphView::rememberRangesBeforeZoom() {
  if (zoomed_) return;
  zoomX0_ = Chart1->xAxis->range().lower;
  zoomX1_ = Chart1->xAxis->range().upper;
  zoomY0_ = Chart1->yAxis->range().lower;
  zoomY1_ = Chart1->yAxis->range().upper;
}

void GraphView::zoomAt(const QPoint& pos, double factor) {
  rememberRangesBeforeZoom();
  zoomed_ = true;
  liveSink_->setFollow(WindowGraphSink::Follow::Operator);
  Chart1->xAxis->scaleRange(factor, Chart1->xAxis->pixelToCoord(pos.x()));
  Chart1->yAxis->scaleRange(factor, Chart1->yAxis->pixelToCoord(pos.y()));
  liveSink_->redrawSoon();
}

void GraphView::panBy(const QPoint& from, const QPoint& to) {
  rememberRangesBeforeZoom();
  zoomed_ = true;
  liveSink_->setFollow(WindowGraphSink::Follow::Operator);
  QCPAxis* x = Chart1->xAxis;
  QCPAxis* y = Chart1->yAxis;
  x->moveRange(x->pixelToCoord(from.x()) - x->pixelToCoord(to.x()));
  y->moveRange(y->pixelToCoord(from.y()) - y->pixelToCoord(to.y()));
  liveSink_->redrawSoon();
}

// The whole run, also while it goes on: the bottom axis keeps spanning every point until the
// operator zooms, pans, or chooses "Scroll" or "XAxis Auto" again.
void GraphView::showWholeRun() {
  zoomed_ = false;
  liveSink_->setFollow(WindowGraphSink::Follow::WholeRun);
  double lower = 0, upper = 0;
  if (liveSink_->wholeRunRange(lower, upper))
    Chart1->xAxis->setRange(lower, upper);
  else
    Chart1->xAxis->setRange(0, edNPoints->value());
  applyVerticalRange();
}

// The pan follows the pointer from where the press was, over the ranges of then.
bool GraphView::chartMouseEvent(QEvent* event) {
  const QRect plot = Chart1->axisRect()->rect();
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      const QPoint pos = e->position().toPoint();
      if (!plot.contains(pos) || e->angleDelta().y() == 0) return false;
      zoomAt(pos, std::pow(kZoomPerNotch, e->angleDelta().y() / 120.0));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!startsPan(e) || !plot.contains(e->pos())) return false;
      panning_ = true;
      panFrom_ = e->pos();
      panX0_ = Chart1->xAxis->range().lower;
      panX1_ = Chart1->xAxis->range().upper;
      panY0_ = Chart1->yAxis->range().lower;
      panY1_ = Chart1->yAxis->range().upper;
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (panning_) {
        Chart1->xAxis->setRange(panX0_, panX1_);
        Chart1->yAxis->setRange(panY0_, panY1_);
        panBy(panFrom_, e->pos());
        return true;
      }
      if (e->buttons() == Qt::NoButton) lbReadOut->setText(readOutAt(e->pos()));
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (!panning_) return false;
      panning_ = false;
      return true;
    case QEvent::Leave:
      lbReadOut->clear();
      return false;
    default:
      return false;
  }
}

}  // namespace zerin
