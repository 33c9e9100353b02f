#include "gui/views/graph_sink.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <limits>

#include "gui/views/series_graph.h"
#include "gui/views/series_picture.h"

namespace zerin {

WindowGraphSink::WindowGraphSink(QCustomPlot* chart)
    : chart_(chart), picture_(new SeriesPicture(chart)) {
  chart_->setNotAntialiasedElements(QCP::aePlottables);
  chart_->setPlottingHint(QCP::phFastPolylines, true);
  chart_->installEventFilter(this);
  redraw_.setSingleShot(true);
  redraw_.setInterval(kRedrawMs);
  connect(&redraw_, &QTimer::timeout, this, &WindowGraphSink::redraw);
  step_.setSingleShot(true);
  step_.setInterval(0);
  connect(&step_, &QTimer::timeout, this, &WindowGraphSink::drawStep);
}

WindowGraphSink::~WindowGraphSink() = default;

bool WindowGraphSink::onScreen() const { return chart_->isVisible(); }

// The axes as the redraw will show them, and the plot laid out for them (the width of the tick
// labels moves the plot's edges), so that the picture is drawn where the plot will be.
void WindowGraphSink::setAxes() {
  double lower = 0, upper = 0;
  if (follow_ == Follow::WholeRun && wholeRunRange(lower, upper))
    chart_->xAxis->setRange(lower, upper);
  else if (bottom_ && follow_ == Follow::Run)
    chart_->xAxis->setRange(bottom_->first, bottom_->second);
  bottom_.reset();
  // What the chart does before it lays itself out for a redraw: an automatic bottom axis
  // follows the data, the legend decides its page.
  emit chart_->beforeReplot();
  QCPLayoutGrid* layout = chart_->plotLayout();
  for (auto phase :
       {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
    layout->update(phase);
}

void WindowGraphSink::redraw() {
  if (!onScreen()) {
    pending_ = true;
    return;
  }
  pending_ = false;
  drawing_ = true;
  again_ = false;
  workNs_ = 0;
  QElapsedTimer took;
  took.start();
  setAxes();
  picture_->begin();
  next_ = 0;
  workNs_ += took.nsecsElapsed();
  step_.start();
}

// Series after series into the picture, for a few milliseconds. Axes moved meanwhile (by the
// operator) start the picture again.
void WindowGraphSink::drawStep() {
  if (!onScreen()) {
    drawing_ = false;
    pending_ = true;
    return;
  }
  QElapsedTimer took;
  took.start();
  if (!picture_->axesAsBegun()) {
    picture_->begin();
    next_ = 0;
  }
  while (next_ < chart_->graphCount() && took.elapsed() < kStepMs) {
    if (auto* series = qobject_cast<SeriesGraph*>(chart_->graph(next_))) picture_->add(series);
    ++next_;
  }
  workNs_ += took.nsecsElapsed();
  if (next_ < chart_->graphCount())
    step_.start();
  else
    finishRedraw();
}

// Hundreds of lines take long to draw: the next redraw waits at least three times as long as
// the work of this one, so drawing never takes more than a quarter of the run's time.
void WindowGraphSink::finishRedraw() {
  QElapsedTimer took;
  took.start();
  picture_->show();
  holding_ = true;
  chart_->replot();
  holding_ = false;
  drawing_ = false;
  workNs_ += took.nsecsElapsed();
  redraw_.setInterval(std::max<int>(kRedrawMs, static_cast<int>(3 * workNs_ / 1000000)));
  if (again_) schedule();
}

// A chart that shows again is redrawn if anything changed meanwhile. A chart that changes its
// size (also when it shows for the first time) takes the new size and is redrawn as a live
// redraw is, in steps, not at once as the chart itself would.
bool WindowGraphSink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chart_ && event->type() == QEvent::Show && pending_) schedule();
  if (watched == chart_ && event->type() == QEvent::Resize) {
    chart_->setViewport(chart_->rect());
    pending_ = true;
    schedule();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void WindowGraphSink::schedule() {
  if (drawing_) {
    again_ = true;
  } else if (!onScreen()) {
    pending_ = true;
  } else if (!redraw_.isActive()) {
    redraw_.start();
  }
}

void WindowGraphSink::flush() {
  redraw_.stop();
  step_.stop();
  drawing_ = false;
  pending_ = false;
  double lower = 0, upper = 0;
  if (follow_ == Follow::WholeRun && wholeRunRange(lower, upper))
    chart_->xAxis->setRange(lower, upper);
  else if (bottom_ && follow_ == Follow::Run)
    chart_->xAxis->setRange(bottom_->first, bottom_->second);
  bottom_.reset();
  chart_->replot();
}

void WindowGraphSink::setFollow(Follow f) {
  follow_ = f;
  schedule();
}

// The first and last key of each drawn series: the series keep their keys in order, and the
// older points of a long one stand reduced to minima and maxima, so the whole run stays in them.
bool WindowGraphSink::wholeRunRange(double& lower, double& upper) const {
  bool found = false;
  for (int g = 0; g < chart_->graphCount(); ++g) {
    const QCPGraph* graph = chart_->graph(g);
    if (!graph->visible() || graph->data()->isEmpty()) continue;
    const double first = graph->data()->constBegin()->key;
    const double last = (graph->data()->constEnd() - 1)->key;
    lower = found ? std::min(lower, first) : first;
    upper = found ? std::max(upper, last) : last;
    found = true;
  }
  return found && upper > lower;
}

void WindowGraphSink::redrawSoon() {
  if (drawing_ || !onScreen()) {
    schedule();
    return;
  }
  redraw_.stop();
  redraw();
}

int WindowGraphSink::pointCount(int slot) const {
  QCPGraph* g = slot < chart_->graphCount() ? chart_->graph(slot) : nullptr;
  return g ? g->data()->size() : 0;
}

// Every series takes a point at every sample: were they all reduced at the same length, one
// sample would reduce all 384 of them at once. Each slot is reduced at a length of its own, so
// that a sample reduces a few of them.
int WindowGraphSink::reducedAbove(int slot) {
  return kMaxPoints - (slot % kStagger) * kStaggerStep;
}

void WindowGraphSink::addPoint(int slot, double x, double y) {
  if (slot < 0 || slot >= chart_->graphCount()) return;
  QCPGraph* g = chart_->graph(slot);
  g->addData(x, y);
  if (g->data()->size() > reducedAbove(slot)) reduce(slot);
  schedule();
}

// The older half of a series becomes the minimum and maximum of each four points (in their
// order along x), halving it; recent points keep full resolution. Done in place, from the back:
// the pair of a group of four goes where the series' older half will end, at or after where the
// group was read. The front left over is then dropped (its keys set below the first kept key,
// so that the series stays in order for the drop) and the series moved to the front of its own
// room, which keeps room for kMaxPoints.
void WindowGraphSink::reduce(int slot) {
  QCPGraphDataContainer& data = *chart_->graph(slot)->data();
  const int groups = data.size() / 2 / 4;
  if (groups == 0) return;
  const auto at = data.begin();
  const int kept = 2 * groups;  // the older half as pairs; they end at index 4 * groups
  for (int g = groups - 1; g >= 0; --g) {
    auto lo = at + 4 * g, hi = lo;
    for (auto p = at + 4 * g; p != at + 4 * g + 4; ++p) {
      if (p->value < lo->value) lo = p;
      if (p->value > hi->value) hi = p;
    }
    const QCPGraphData first = lo->key <= hi->key ? *lo : *hi;
    const QCPGraphData second = lo->key <= hi->key ? *hi : *lo;
    at[kept + 2 * g] = first;
    at[kept + 2 * g + 1] = second;
  }
  for (int i = 0; i < kept; ++i) at[i].key = -std::numeric_limits<double>::infinity();
  data.removeBefore(at[kept].key);
  data.squeeze(true, false);
}

// Taken at the next redraw, which draws the picture for it.
void WindowGraphSink::setBottomRange(double min, double max) {
  bottom_ = {min, max};
  schedule();
}

// Each series is given room for kMaxPoints: otherwise all of them would outgrow their room, and
// be moved, at the same sample.
void WindowGraphSink::clearSeries() {
  for (int i = 0; i < chart_->graphCount(); ++i) {
    QVector<QCPGraphData> empty;
    empty.reserve(kMaxPoints + 1);
    chart_->graph(i)->data()->set(empty, true);
  }
  schedule();
}

}  // namespace zerin
