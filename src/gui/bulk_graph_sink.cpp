#include "gui/bulk_graph_sink.h"

namespace zerin {

namespace {

constexpr const char* kEnvelopeOf = "envelopeOf";
constexpr const char* kEnvelopeSide = "envelopeSide";
constexpr int kLineAlpha = 150;
constexpr int kBandAlpha = 40;

QCPGraph* findEnvelope(QCustomPlot* chart, int channel, int side) {
  for (int i = chart->graphCount() - 1; i >= 0; --i) {
    QCPGraph* g = chart->graph(i);
    const QVariant of = g->property(kEnvelopeOf);
    if (of.isValid() && of.toInt() == channel && g->property(kEnvelopeSide).toInt() == side)
      return g;
  }
  return nullptr;
}

}  // namespace

WindowBulkSink::WindowBulkSink(QCustomPlot* chart, bool& bottomAxisAutomatic)
    : chart_(chart), automatic_(bottomAxisAutomatic) {
  redraw_.setSingleShot(true);
  redraw_.setInterval(kRedrawMs);
  connect(&redraw_, &QTimer::timeout, this, &WindowBulkSink::redraw);
}

WindowBulkSink::~WindowBulkSink() { flush(); }

std::array<QCPGraph*, 2> WindowBulkSink::envelopeGraphs(QCustomPlot* chart, int channel) {
  if (channel < 0 || channel >= chart->graphCount()) return {nullptr, nullptr};
  QColor colour = chart->graph(channel)->pen().color();
  std::array<QCPGraph*, 2> pair{};
  for (int side = 0; side < 2; ++side) {
    QCPGraph* g = findEnvelope(chart, channel, side);
    if (!g) {
      g = chart->addGraph();
      g->setProperty(kEnvelopeOf, channel);
      g->setProperty(kEnvelopeSide, side);
      g->removeFromLegend();
    }
    colour.setAlpha(kLineAlpha);
    g->setPen(QPen(colour, 1));
    pair[side] = g;
  }
  // The band between the two lines, in the channel's colour.
  colour.setAlpha(kBandAlpha);
  pair[1]->setBrush(colour);
  pair[1]->setChannelFillGraph(pair[0]);
  return pair;
}

void WindowBulkSink::schedule() {
  dirty_ = true;
  if (!holding_ && !redraw_.isActive()) redraw_.start();
}

void WindowBulkSink::redraw() {
  redraw_.stop();
  dirty_ = false;
  chart_->replot();
}

void WindowBulkSink::flush() {
  if (dirty_) redraw();
}

void WindowBulkSink::clear() {
  for (int i = 0; i < chart_->graphCount(); ++i) chart_->graph(i)->data()->clear();
  schedule();
}

void WindowBulkSink::setBottomRange(double min, double max) {
  automatic_ = false;
  chart_->xAxis->setRange(min, max);
  schedule();
}

void WindowBulkSink::beginPoints() { holding_ = true; }

void WindowBulkSink::endPoints() {
  holding_ = false;
  flush();
}

void WindowBulkSink::addPoint(int channel, double x, double y) {
  if (channel < 0 || channel >= chart_->graphCount()) return;
  chart_->graph(channel)->addData(x, y);
  schedule();
}

void WindowBulkSink::addEnvelope(int channel, double x, double min, double max) {
  if (channel < 0 || channel >= static_cast<int>(envelope_.size())) return;
  auto& pair = envelope_[channel];
  if (!pair[0] || !pair[1]) {
    const auto made = envelopeGraphs(chart_, channel);
    if (!made[0]) return;
    pair = {made[0], made[1]};
  }
  pair[0]->addData(x, min);
  pair[1]->addData(x, max);
  schedule();
}

}  // namespace zerin
