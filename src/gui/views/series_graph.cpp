#include "gui/views/series_graph.h"

#include <algorithm>
#include <cmath>

#include "gui/views/series_picture.h"

namespace zerin {

namespace {

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The finite points of `lines` from `first` on, as whole pixels (where a line without
// antialiasing is drawn), without repeats and without the inner points of straight horizontal or
// vertical stretches: a noisy level across a long run is mostly such stretches. Returns the
// index after the run.
int pixelRun(const QVector<QPointF>& lines, int first, QPolygon& out) {
  out.clear();
  const int n = static_cast<int>(lines.size());
  int i = first;
  for (; i < n && finite(lines[i]); ++i) {
    const QPoint p = lines[i].toPoint();
    const int m = static_cast<int>(out.size());
    if (m >= 1 && out[m - 1] == p) continue;
    if (m >= 2) {
      const QPoint a = out[m - 2];
      QPoint& b = out[m - 1];
      const bool across = a.y() == b.y() && b.y() == p.y() && (b.x() - a.x()) * (p.x() - b.x()) > 0;
      const bool upDown = a.x() == b.x() && b.x() == p.x() && (b.y() - a.y()) * (p.y() - b.y()) > 0;
      if (across || upDown) {
        b = p;
        continue;
      }
    }
    out.append(p);
  }
  return i;
}

// Draws `lines` with a one-pixel pen, and again one pixel right and down: two pixels thick
// whether the line runs across the plot or, where a pixel column holds a range of values, up
// and down it. A point that is not a number leaves a gap.
void drawTwice(QCPPainter* painter, const QVector<QPointF>& lines) {
  QPolygon run;
  const int n = static_cast<int>(lines.size());
  int first = 0;
  while (first < n) {
    while (first < n && !finite(lines[first])) ++first;
    first = pixelRun(lines, first, run);
    if (run.size() < 2) continue;
    painter->drawPolyline(run);
    run.translate(1, 1);
    painter->drawPolyline(run);
  }
}

// The points of one pixel column as they are drawn: a column with one point keeps it; a column
// with more becomes its minimum and its maximum, led by its first value when the line comes
// from further left and followed by its last when it goes on further right.
class ColumnWriter {
 public:
  ColumnWriter(QVector<QCPGraphData>* out, double lower, double keysPerPixel, double left)
      : out_(out), lower_(lower), keysPerPixel_(keysPerPixel), left_(left) {}

  void column(double col, const QCPGraphData& first, const QCPGraphData& last, double min,
              double max, int count, double nextCol) {
    if (count == 1) {
      out_->append(first);
    } else {
      if (col > lastCol_ + 1) out_->append({key(col, 0.2), first.value});
      out_->append({key(col, 0.25), min});
      out_->append({key(col, 0.75), max});
      if (nextCol > col + 1) out_->append({key(col, 0.8), last.value});
    }
    lastCol_ = col;
  }

 private:
  double key(double col, double fraction) const {
    return lower_ + (col + fraction - left_) * keysPerPixel_;
  }
  QVector<QCPGraphData>* out_;
  double lower_, keysPerPixel_, left_;
  double lastCol_ = -1e300;
};

}  // namespace

SeriesGraph::SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, SeriesPicture* picture)
    : QCPGraph(keyAxis, valueAxis), picture_(picture) {}

void SeriesGraph::draw(QCPPainter* painter) {
  if (picture_ && picture_->covers(this)) return;
  QCPGraph::draw(painter);
}

void SeriesGraph::drawOnto(QCPPainter* painter) {
  painter->save();
  painter->setClipRect(clipRect());
  applyDefaultAntialiasingHint(painter);
  QCPGraph::draw(painter);
  painter->restore();
}

void SeriesGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
  const QPen pen = painter->pen();
  const bool fastCase = pen.style() == Qt::SolidLine && pen.widthF() == 2 &&
                        !painter->antialiasing() &&
                        !painter->modes().testFlag(QCPPainter::pmVectorized);
  if (!fastCase) {
    QCPGraph::drawLinePlot(painter, lines);
    return;
  }
  if (pen.color().alpha() == 0) return;
  QPen thin = pen;
  thin.setWidth(0);  // cosmetic: one pixel
  painter->setPen(thin);
  drawTwice(painter, lines);
  painter->setPen(pen);
}

void SeriesGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                       const QCPGraphDataContainer::const_iterator& begin,
                                       const QCPGraphDataContainer::const_iterator& end) const {
  const QCPAxis* keyAxis = mKeyAxis.data();
  const bool plainAxis = keyAxis && mValueAxis && keyAxis->axisRect() &&
                         keyAxis->orientation() == Qt::Horizontal &&
                         keyAxis->scaleType() == QCPAxis::stLinear && !keyAxis->rangeReversed() &&
                         keyAxis->range().size() > 0 && keyAxis->axisRect()->width() > 0;
  if (!lineData || !plainAxis || !mAdaptiveSampling || end - begin < 2) {
    QCPGraph::getOptimizedLineData(lineData, begin, end);
    return;
  }
  const double lower = keyAxis->range().lower;
  const double pixelsPerKey = keyAxis->axisRect()->width() / keyAxis->range().size();
  const double left = keyAxis->axisRect()->left();
  // Rounded down without a library call; a point far outside the plot (the one kept on either
  // side of it) is held within the range of an int first.
  const auto columnOf = [&](double key) {
    const double at = std::clamp(left + (key - lower) * pixelsPerKey, -1e9, 1e9);
    const int truncated = static_cast<int>(at);
    return static_cast<double>(at < truncated ? truncated - 1 : truncated);
  };
  // Fewer than two points per pixel column on average: every point as it is.
  const double span = columnOf((end - 1)->key) - columnOf(begin->key);
  if (end - begin < 2 * span + 2) {
    QCPGraph::getOptimizedLineData(lineData, begin, end);
    return;
  }
  lineData->reserve(static_cast<int>(4 * span + 8));
  ColumnWriter writer(lineData, lower, 1 / pixelsPerKey, left);
  auto first = begin;
  double col = columnOf(first->key);
  double min = first->value, max = first->value;
  int count = 1;
  for (auto it = begin + 1; it != end; ++it) {
    const double c = columnOf(it->key);
    if (c == col) {
      if (it->value < min) min = it->value;
      if (it->value > max) max = it->value;
      ++count;
      continue;
    }
    writer.column(col, *first, *(it - 1), min, max, count, c);
    first = it;
    col = c;
    min = max = it->value;
    count = 1;
  }
  writer.column(col, *first, *(end - 1), min, max, count, col + 2);
}

}  // namespace zerin
