// SeriesPicture: the chart's series, drawn ahead into a picture of the plot a few at a time, and
// shown in one go. A redraw of 384 series holding long runs takes tens of milliseconds, too long
// for the window to stop answering; drawn into the picture between other events, a series at a
// time, and then shown with the axes, the legend and the grid, no single step takes long.
//
// The picture stands for the series only while it is true: for the axes it was drawn for, and
// for each series as long as it shows as it did (visible, in its colour) and has gained points
// only beyond the right end of the bottom axis, where they are not seen. Otherwise the series
// draw themselves as always.
#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <QPointer>
#include <unordered_set>
#include <vector>

namespace zerin {

class SeriesGraph;

class SeriesPicture final : public QCPLayerable {
  Q_OBJECT
 public:
  explicit SeriesPicture(QCustomPlot* chart);

  // A new picture for the axes as they stand; add() draws the series into it one by one, show()
  // makes it the picture the chart shows.
  void begin();
  // The axes still as they stood at begin().
  bool axesAsBegun() const;
  void add(SeriesGraph* series);
  void show();
  // Whether the picture shown stands for `series` in the redraw in progress.
  bool covers(const SeriesGraph* series) const;
  // Whether the last redraw of the chart drew the series from the picture.
  bool stoodIn() const { return stoodIn_; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  QRect clipRect() const override;
  void draw(QCPPainter* painter) override;

 private:
  struct Axes {
    QCPRange bottom, left;
    QRect plot;
    double pixelRatio = 1;
    bool operator==(const Axes& o) const {
      return bottom == o.bottom && left == o.left && plot == o.plot && pixelRatio == o.pixelRatio;
    }
  };
  // A series as it was drawn: its newest point (none when it was empty), whether it showed, its
  // pen.
  struct Drawn {
    QPointer<SeriesGraph> series;
    bool empty = true;
    QCPGraphData newest;
    bool visible = false;
    QPen pen;
  };
  Axes axesNow() const;
  bool stillTrue(const Drawn& d, double bottomEnd) const;

  Axes backAxes_, frontAxes_;
  QImage back_, front_;
  std::vector<Drawn> backDrawn_, frontDrawn_;
  std::unordered_set<const SeriesGraph*> frontSet_;
  bool showing_ = false;  // the picture stands for its series in this redraw
  bool stoodIn_ = false;
};

}  // namespace zerin
