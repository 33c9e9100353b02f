// The live run's graph sink: the points of a timed or continuous run into the chart's series,
// redrawn at screen rate.
#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <utility>

#include "run/acquisition.h"

class QCustomPlot;

namespace zerin {

class SeriesPicture;

// Points go into the chart's series at once; the chart is redrawn at most about 25 times a
// second, and less often when a redraw itself takes long. A chart that is not on screen
// (another page in front) is not drawn at all: it is drawn once when it shows again. Each series
// keeps full resolution for its most recent points; when it grows past kMaxPoints its older
// half is reduced to the minimum and maximum of every four points, so a day-long run stays
// within a fixed memory. A series with more points than the plot has pixel columns is drawn from
// the minimum and maximum of each column (SeriesGraph), so a redraw costs about the same
// whatever the length of the run.
//
// A redraw is a round of small steps between other events, so that the window keeps answering
// however many series there are: the bottom axis is brought up to date (the range the run last
// asked for, or the data when the axis is automatic) and held; the series are drawn into the
// chart's SeriesPicture a few milliseconds' worth at a time; then the chart is redrawn with the
// picture standing for them.
class WindowGraphSink final : public QObject, public GraphSink {
  Q_OBJECT
 public:
  static constexpr int kMaxPoints = 8192;
  // Slots are reduced at kStagger different lengths, kStaggerStep points apart.
  static constexpr int kStagger = 32;
  static constexpr int kStaggerStep = 32;
  static constexpr int kRedrawMs = 40;
  // The work of one step of a redraw.
  static constexpr int kStepMs = 4;

  explicit WindowGraphSink(QCustomPlot* chart);
  ~WindowGraphSink() override;
  void addPoint(int slot, double x, double y) override;
  void setBottomRange(double min, double max) override;
  void clearSeries() override;
  // Redraws now, in one go (tests, an explicit request).
  void flush();
  // Starts a redraw now when the chart is on screen, else when it shows (the end of a run, a
  // change of the axes, the series or their colours).
  void redrawSoon();
  int pointCount(int slot) const;

  // What the bottom axis shows while a run scrolls it: the window the run asks for, the whole run
  // (every point of the drawn series, growing with the run), or where the operator zoomed or
  // panned to (the run's window is then not taken).
  enum class Follow { Run, WholeRun, Operator };
  void setFollow(Follow f);
  Follow follow() const { return follow_; }
  // The keys of every drawn point; false when there are none.
  bool wholeRunRange(double& lower, double& upper) const;

  // The bottom axis is held as the redraw in progress set it: the chart must not move it.
  bool holdsAxes() const { return holding_; }
  // A redraw is under way (its steps still to come).
  bool drawing() const { return drawing_; }
  // The picture the series are drawn into ahead of a redraw.
  SeriesPicture* picture() const { return picture_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  void redraw();
  void drawStep();
  void finishRedraw();
  void setAxes();
  bool onScreen() const;
  static int reducedAbove(int slot);
  void reduce(int slot);
  QCustomPlot* chart_;
  SeriesPicture* picture_;  // owned by the chart
  QTimer redraw_;
  QTimer step_;
  bool pending_ = false;  // changed while not on screen
  bool drawing_ = false;  // a redraw is under way
  bool again_ = false;    // changed while a redraw was under way
  bool holding_ = false;
  int next_ = 0;                                     // the next series to draw into the picture
  qint64 workNs_ = 0;                                // the work of the redraw under way
  std::optional<std::pair<double, double>> bottom_;  // the range the run asked for last
  Follow follow_ = Follow::Run;
};

}  // namespace zerin
