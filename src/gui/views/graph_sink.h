// The live run's graph sink: the points of a timed or continuous run into the chart's series,
// redrawn at screen rate.
#pragma once

#include <QObject>
#include <QTimer>

#include "run/acquisition.h"

class QCustomPlot;

namespace zerin {

// Points go into the chart's series at once; the chart is redrawn by a single-shot timer at
// most about 25 times a second, and less often when a redraw itself takes long. A chart that is
// not on screen (another page in front) is not drawn at all: it is drawn once when it shows
// again. Each series keeps full resolution for its most recent points; when it grows past
// kMaxPoints its older half is reduced to the minimum and maximum of every four points, so a
// day-long run stays within a fixed memory. Lines are drawn without antialiasing and as fast
// polylines, and a series with more points than the plot has pixel columns is drawn from the
// minimum and maximum of each column (the chart's adaptive sampling), so a redraw costs about
// the same whatever the length of the run.
class WindowGraphSink final : public QObject, public GraphSink {
  Q_OBJECT
 public:
  static constexpr int kMaxPoints = 8192;
  static constexpr int kRedrawMs = 40;

  explicit WindowGraphSink(QCustomPlot* chart);
  void addPoint(int slot, double x, double y) override;
  void setBottomRange(double min, double max) override;
  void clearSeries() override;
  // Redraws now (tests, an explicit request).
  void flush();
  // The end of a run: redraws soon when the chart is on screen, else when it shows.
  void settle();
  int pointCount(int slot) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  void redraw();
  bool onScreen() const;
  void reduce(int slot);
  QCustomPlot* chart_;
  QTimer redraw_;
  bool pending_ = false;  // changed while not on screen
};

}  // namespace zerin
