// What the bulk classes hand to the window: graph points, job progress and the steps a window
// takes around a job. Every method has an empty default, so a headless caller implements only
// what it reports.
#pragma once

namespace zerin {

// The chart of the analysis view and of scope mode; series `channel` belongs to channel
// `channel` (0..23) of the first meter.
class BulkGraphSink {
 public:
  virtual ~BulkGraphSink() = default;
  // Every series emptied (ClearSeries).
  virtual void clear() {}
  // Bottom axis: automatic off, then this range (the window lowers the minimum first when the
  // chart refuses a maximum below its current minimum).
  virtual void setBottomRange(double /*min*/, double /*max*/) {}
  // The chart may stay hidden between these two while points are added.
  virtual void beginPoints() {}
  virtual void endPoints() {}
  virtual void addPoint(int /*channel*/, double /*x*/, double /*y*/) {}
  // With the envelope option of the view: the smallest and largest value of the bucket drawn
  // at x, besides its midpoint.
  virtual void addEnvelope(int /*channel*/, double /*x*/, double /*min*/, double /*max*/) {}
};

// An update of the analysis view or an export.
class BulkJobHooks {
 public:
  virtual ~BulkJobHooks() = default;
  // "Update Graph", "Shift Right" and "Shift Left" disabled; "Cancel" and the progress bar shown.
  virtual void jobStarted() {}
  // Progress bar position 0..100.
  virtual void progress(int /*position*/) {}
  // The three buttons enabled again; the progress bar at 0 and hidden, "Cancel" hidden.
  virtual void jobEnded() {}
  // The export was refused for want of a CSV file: Setup page, "Data File" sheet in front.
  virtual void showDataFileSheet() {}
};

}  // namespace zerin
