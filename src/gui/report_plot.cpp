#include "gui/report_plot.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <cmath>

#include "gui/views/series_palette.h"
#include "rack/channel_map.h"

namespace zerin {

namespace {
constexpr int kWidth = 900;
constexpr int kHeight = 320;
}  // namespace

std::string DrawChangePlot(const ReportPlot& plot) {
  if (!plot.history || plot.history->used() == 0) return {};
  const ChangeHistory& h = *plot.history;
  QCustomPlot chart;
  chart.resize(kWidth, kHeight);
  chart.setBackground(QColor(240, 240, 240));
  chart.xAxis->setLabel(QStringLiteral("Time since the start (s)"));
  chart.yAxis->setLabel(QStringLiteral("Change (dB)"));
  double least = 0, most = 0;
  bool any = false;
  for (int g : plot.slotList) {
    const ChangeHistory::Bucket* b = h.of(g);
    if (!b) continue;
    // Least and most of each bucket as two points, so a short drop shows at any zoom.
    QVector<double> x, y;
    x.reserve(2 * h.used());
    y.reserve(2 * h.used());
    for (int i = 0; i < h.used(); ++i) {
      if (std::isnan(b[i].least)) continue;
      const double t = (i + 0.5) * h.width();
      x << t << t;
      y << b[i].least << b[i].most;
      least = any ? std::min<double>(least, b[i].least) : b[i].least;
      most = any ? std::max<double>(most, b[i].most) : b[i].most;
      any = true;
    }
    QCPGraph* graph = chart.addGraph();
    graph->setName(QString::fromStdString(ChannelMap::seriesTitle(g)));
    graph->setPen(QPen(seriesPaletteColour(ChannelMap::channelOf(g)), 1.5));
    graph->setData(x, y, true);
  }
  if (!any) return {};
  chart.xAxis->setRange(0, std::max(h.used() * h.width(), 1.0));
  const double margin = std::max(0.05, (most - least) * 0.08);
  chart.yAxis->setRange(least - margin, most + margin);
  chart.legend->setVisible(plot.slotList.size() <= 24);
  chart.legend->setFont(QFont(QStringLiteral("Sans"), 7));
  chart.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignRight | Qt::AlignTop);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!chart.toPixmap(kWidth, kHeight).save(&buffer, "PNG")) return {};
  return png.toStdString();
}

}  // namespace zerin
