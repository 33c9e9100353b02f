// The chart as the bulk analysis view and scope mode draw on it: series c holds channel c of the
// first meter. The view fills the chart in one go and it is redrawn at the end; scope traces
// come pass after pass and are redrawn at screen rate. With the envelope option each channel
// also gets a thin band between the smallest and largest value of every bucket, drawn by two
// extra graphs kept after the channel series.
#pragma once

#include <qcustomplot.h>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>

#include "bulk/bulk_sinks.h"

namespace zerin {

class WindowBulkSink final : public QObject, public BulkGraphSink {
  Q_OBJECT
 public:
  static constexpr int kRedrawMs = 40;

  // `bottomAxisAutomatic` is the window's flag: a range set by the view switches it off (while
  // it is on, the window's redraw fits the bottom axis to the scope trace).
  WindowBulkSink(QCustomPlot* chart, bool& bottomAxisAutomatic);
  ~WindowBulkSink() override;

  void clear() override;
  void setBottomRange(double min, double max) override;
  void beginPoints() override;
  void endPoints() override;
  void addPoint(int channel, double x, double y) override;
  void addEnvelope(int channel, double x, double min, double max) override;

  // Redraws now if anything changed.
  void flush();

  // The envelope graphs of `channel` (lower, upper), created on first use; nullptr when the
  // chart has no series for it.
  static std::array<QCPGraph*, 2> envelopeGraphs(QCustomPlot* chart, int channel);

 private:
  void schedule();
  void redraw();

  QCustomPlot* chart_;
  bool& automatic_;
  QTimer redraw_;
  bool dirty_ = false;
  bool holding_ = false;  // between beginPoints and endPoints: no redraw
  // Looked up once per sink; a rebuild of the series deletes them, which the pointers notice.
  std::array<std::array<QPointer<QCPGraph>, 2>, 24> envelope_{};
};

}  // namespace zerin
