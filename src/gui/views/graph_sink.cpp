#include "gui/views/graph_sink.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>

namespace zerin {

WindowGraphSink::WindowGraphSink(QCustomPlot* chart) : chart_(chart) {
  chart_->setNotAntialiasedElements(QCP::aePlottables);
  chart_->setPlottingHint(QCP::phFastPolylines, true);
  chart_->installEventFilter(this);
  redraw_.setSingleShot(true);
  redraw_.setInterval(kRedrawMs);
  connect(&redraw_, &QTimer::timeout, this, &WindowGraphSink::redraw);
}

bool WindowGraphSink::onScreen() const { return chart_->isVisible(); }

// Hundreds of lines take long to draw: the next redraw waits at least three times as long as
// this one took, so drawing never takes more than a quarter of the run's time.
void WindowGraphSink::redraw() {
  if (!onScreen()) {
    pending_ = true;
    return;
  }
  pending_ = false;
  QElapsedTimer took;
  took.start();
  chart_->replot();
  redraw_.setInterval(std::max<int>(kRedrawMs, static_cast<int>(3 * took.elapsed())));
}

bool WindowGraphSink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chart_ && event->type() == QEvent::Show && pending_) schedule();
  return QObject::eventFilter(watched, event);
}

void WindowGraphSink::schedule() {
  if (!onScreen()) {
    pending_ = true;
  } else if (!redraw_.isActive()) {
    redraw_.start();
  }
}

void WindowGraphSink::flush() {
  if (redraw_.isActive()) redraw_.stop();
  pending_ = false;
  chart_->replot();
}

void WindowGraphSink::settle() { schedule(); }

int WindowGraphSink::pointCount(int slot) const {
  QCPGraph* g = slot < chart_->graphCount() ? chart_->graph(slot) : nullptr;
  return g ? g->data()->size() : 0;
}

void WindowGraphSink::addPoint(int slot, double x, double y) {
  if (slot < 0 || slot >= chart_->graphCount()) return;
  QCPGraph* g = chart_->graph(slot);
  g->addData(x, y);
  if (g->data()->size() > kMaxPoints) reduce(slot);
  schedule();
}

// The older half of a series becomes the minimum and maximum of each four points (in their
// order along x), halving it; recent points keep full resolution.
void WindowGraphSink::reduce(int slot) {
  QCPGraph* g = chart_->graph(slot);
  const auto data = g->data();
  const int n = data->size();
  const int older = n / 2;
  QVector<QCPGraphData> kept;
  kept.reserve(n - older / 2);
  auto it = data->constBegin();
  for (int i = 0; i + 4 <= older; i += 4, it += 4) {
    auto lo = it, hi = it;
    for (auto p = it; p != it + 4; ++p) {
      if (p->value < lo->value) lo = p;
      if (p->value > hi->value) hi = p;
    }
    if (lo->key <= hi->key) {
      kept.push_back(*lo);
      kept.push_back(*hi);
    } else {
      kept.push_back(*hi);
      kept.push_back(*lo);
    }
  }
  for (; it != data->constEnd(); ++it) kept.push_back(*it);
  g->data()->set(kept, true);
}

void WindowGraphSink::setBottomRange(double min, double max) {
  chart_->xAxis->setRange(min, max);
  schedule();
}

void WindowGraphSink::clearSeries() {
  for (int i = 0; i < chart_->graphCount(); ++i) chart_->graph(i)->data()->clear();
  schedule();
}

}  // namespace zerin
