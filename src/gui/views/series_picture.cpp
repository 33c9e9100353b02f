#include "gui/views/series_picture.h"

#include "gui/views/series_graph.h"

namespace zerin {

SeriesPicture::SeriesPicture(QCustomPlot* chart) : QCPLayerable(chart) {
  // What a redraw found holds for that redraw only.
  connect(chart, &QCustomPlot::afterReplot, this, [this]() { showing_ = false; });
}

SeriesPicture::Axes SeriesPicture::axesNow() const {
  QCustomPlot* chart = parentPlot();
  return {chart->xAxis->range(), chart->yAxis->range(), chart->axisRect()->rect(),
          chart->bufferDevicePixelRatio()};
}

void SeriesPicture::begin() {
  backAxes_ = axesNow();
  backDrawn_.clear();
  const QSize size = backAxes_.plot.size() * backAxes_.pixelRatio;
  if (back_.size() != size) back_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  back_.setDevicePixelRatio(backAxes_.pixelRatio);
  back_.fill(Qt::transparent);
}

bool SeriesPicture::axesAsBegun() const { return axesNow() == backAxes_; }

void SeriesPicture::add(SeriesGraph* series) {
  Drawn d;
  d.series = series;
  d.visible = series->visible();
  d.pen = series->pen();
  const auto data = series->data();
  d.empty = data->isEmpty();
  if (!d.empty) d.newest = *(data->constEnd() - 1);
  backDrawn_.push_back(d);
  if (!d.visible || d.empty || back_.isNull()) return;
  QCPPainter painter(&back_);
  painter.translate(-backAxes_.plot.topLeft());
  series->drawOnto(&painter);
}

void SeriesPicture::show() {
  std::swap(back_, front_);
  std::swap(backDrawn_, frontDrawn_);
  frontAxes_ = backAxes_;
  frontSet_.clear();
  for (const Drawn& d : frontDrawn_) frontSet_.insert(d.series.data());
}

bool SeriesPicture::covers(const SeriesGraph* series) const {
  return showing_ && frontSet_.count(series) != 0;
}

// The series still shows as drawn: the same pen and visibility, its newest point then still in
// place, and what came after it (if anything) beyond the right end of the bottom axis.
bool SeriesPicture::stillTrue(const Drawn& d, double bottomEnd) const {
  if (!d.series || d.series->visible() != d.visible || d.series->pen() != d.pen) return false;
  const auto data = d.series->data();
  if (d.empty) return data->isEmpty();
  auto at = data->findBegin(d.newest.key, false);
  if (at == data->constEnd() || at->key != d.newest.key || at->value != d.newest.value)
    return false;
  ++at;
  return at == data->constEnd() || (d.newest.key >= bottomEnd && at->key > bottomEnd);
}

void SeriesPicture::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, false, QCP::aePlottables);
}

QRect SeriesPicture::clipRect() const { return parentPlot()->axisRect()->rect(); }

void SeriesPicture::draw(QCPPainter* painter) {
  showing_ = !front_.isNull() && !frontDrawn_.empty() && frontAxes_ == axesNow();
  for (size_t i = 0; showing_ && i < frontDrawn_.size(); ++i)
    showing_ = stillTrue(frontDrawn_[i], frontAxes_.bottom.upper);
  stoodIn_ = showing_;
  if (showing_) painter->drawImage(frontAxes_.plot.topLeft(), front_);
}

}  // namespace zerin
