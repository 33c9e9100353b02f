// What the chart says about its points: the axis titles with their units, the trigger level of
// scope mode, and the read-out of the point under the pointer.
#include <qcustomplot.h>

#include <cmath>

#include "bulk/scope_trace.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {

// How near (in pixels) the pointer must be to a point for the read-out to name it.
constexpr double kReadOutReach = 10;

}  // namespace

void GraphView::setBottomTitleSamples() {
  timeAxis_ = false;
  Chart1->xAxis->setLabel(QStringLiteral("Sample number"));
  showTopAxis();
}

// The unit in full where it is a word ("seconds", "minutes", "hours"), as the bulk view names it.
void GraphView::setBottomTitleTime(const QString& unit) {
  timeAxis_ = true;
  timeUnit_ = unit;
  Chart1->xAxis->setLabel(QStringLiteral("Time (%1)").arg(unit));
  showTopAxis();
}

// Relative values are dB; with mW selected a scope trace shows them as a linear ratio.
void GraphView::updateLeftTitle() {
  QString title;
  if (relative_)
    title = milliWatt_ ? QStringLiteral("Relative power (ratio)")
                       : QStringLiteral("Relative power (dB)");
  else
    title = milliWatt_ ? QStringLiteral("Power (mW)") : QStringLiteral("Power (dBm)");
  Chart1->yAxis->setLabel(title);
}

void GraphView::showScopeTrigger(const ScopeOptions& o) {
  setBottomTitleTime(o.milliseconds ? QStringLiteral("ms") : QStringLiteral("s"));
  triggerLine_->point1->setCoords(0, o.threshold);
  triggerLine_->point2->setCoords(1, o.threshold);
  triggerLine_->setVisible(true);
}

void GraphView::hideTrigger() { triggerLine_->setVisible(false); }

QString GraphView::readOutAt(const QPoint& pos) const {
  if (!Chart1->axisRect()->rect().contains(pos)) return {};
  const double key = Chart1->xAxis->pixelToCoord(pos.x());
  const QCPGraph* nearest = nullptr;
  int nearestIndex = -1;
  double best = kReadOutReach;
  for (int g = 0; g < Chart1->graphCount(); ++g) {
    const QCPGraph* graph = Chart1->graph(g);
    if (!graph->visible() || graph->data()->isEmpty()) continue;
    const auto data = graph->data();
    // The points on either side of the pointer's key: the last one at or before it (a point a
    // fraction of a pixel left of the pointer is as near as one right of it) and the next.
    auto at = data->findBegin(key, true);
    for (auto it : {at, at + 1}) {
      if (it == data->constEnd()) continue;
      const double dx = Chart1->xAxis->coordToPixel(it->key) - pos.x();
      const double dy = Chart1->yAxis->coordToPixel(it->value) - pos.y();
      const double d = std::hypot(dx, dy);
      if (d < best) {
        best = d;
        nearest = graph;
        nearestIndex = static_cast<int>(it - data->constBegin());
      }
    }
  }
  if (!nearest) return {};
  const QCPGraphData& p = *(nearest->data()->constBegin() + nearestIndex);
  QString unit = milliWatt_ ? QStringLiteral("mW") : QStringLiteral("dBm");
  if (relative_) unit = milliWatt_ ? QString() : QStringLiteral("dB");
  const QString value = QStringLiteral("%1 %2").arg(p.value, 0, 'f', 3).arg(unit).trimmed();
  if (timeAxis_)
    return QStringLiteral("%1  sample %2  time %3 %4  %5")
        .arg(nearest->name())
        .arg(nearestIndex + 1)
        .arg(p.key, 0, 'g', 8)
        .arg(timeUnit_, value);
  const std::string stamp = sampleTime ? sampleTime(static_cast<int>(p.key)) : std::string();
  if (!stamp.empty())
    return QStringLiteral("%1  sample %2  time %3  %4")
        .arg(nearest->name())
        .arg(p.key, 0, 'f', 0)
        .arg(QString::fromStdString(stamp), value);
  return QStringLiteral("%1  sample %2  %3").arg(nearest->name()).arg(p.key, 0, 'f', 0).arg(value);
}

}  // namespace zerin
