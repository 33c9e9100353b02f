// SeriesGraph: a series of the chart, one per channel slot. It draws as the chart's graphs do,
// only faster, so that 384 series holding long runs redraw within a frame:
// - a series with more points than the plot has pixel columns is drawn from the minimum and
//   maximum of each column, found in one pass with one multiplication per point (the chart's
//   own pass maps every column through its axis twice);
// - a line two pixels wide (the series' pen) is drawn as two one-pixel lines side by side. The
//   raster engine strokes a wide pen through its general outline filler, segment by segment;
//   one-pixel lines take its fast line drawer, a whole series in one call.
// Reversed or logarithmic axes, antialiasing and vector output are drawn the chart's own way.
// During a live run the series are drawn ahead into the chart's SeriesPicture, which then
// stands for them (series_picture.h).
#pragma once

#include <qcustomplot.h>

#include <QPointer>

namespace zerin {

class SeriesPicture;

class SeriesGraph final : public QCPGraph {
  Q_OBJECT
 public:
  // `picture`, when given, may stand for the series in a redraw (it then draws nothing itself).
  SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, SeriesPicture* picture = nullptr);

  // Draws the series onto `painter` (chart coordinates) as a redraw of the chart draws it.
  void drawOnto(QCPPainter* painter);

 protected:
  void draw(QCPPainter* painter) override;
  void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
  void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                            const QCPGraphDataContainer::const_iterator& begin,
                            const QCPGraphDataContainer::const_iterator& end) const override;

 private:
  QPointer<SeriesPicture> picture_;
};

}  // namespace zerin
