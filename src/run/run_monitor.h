// Watching many paths through a long test, fed by every cycle: each channel's change from the
// start (or from its reference), corrected by its meter's monitor channel; pass or fail against
// the limits, latched for the run; transient events into FILE.events.csv and the journal; and,
// with a record interval, the rows of the data file at that interval while all of the above
// still sees every cycle (the intervals' least and most into FILE.minmax.csv).
//
// It sits in front of the cycle's record sink: the cycle gives it every sample, and it passes
// each on, or one row per interval, to the sink behind it. No widget here: the window and the
// headless mode show what it holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rack/channel_map.h"
#include "rack/rack.h"
#include "rack/transient_detector.h"
#include "run/acquisition.h"
#include "run/change_history.h"
#include "run/change_tracker.h"
#include "run/interval_recorder.h"
#include "run/limit_judge.h"
#include "run/line_file.h"
#include "run/monitor_settings.h"
#include "storage/run_journal.h"

namespace zerin {

// An event as the files, the journal and the report tell it.
struct MonitorEvent {
  int slot = 0;
  std::string serial;                     // of the channel's meter
  std::string start, end, before, after;  // local times with their zone ("" = none)
  double startMs = 0;                     // after the run's first sample
  double durationMs = 0;
  double deepestDb = 0;
  double beforeDb = 0, afterDb = 0;  // NaN when there is no such sample
};

// "run.csv" -> "run.csv.events.csv"; "run.csv" -> "run.csv.minmax.csv".
std::string EventsPathFor(const std::string& dataFile);
std::string ExtremesPathFor(const std::string& dataFile);

class RunMonitor final : public RecordSink {
 public:
  static constexpr size_t kKeptEvents = 100000;  // kept for the report; all go to the files

  RunMonitor(DeviceRack& rack, const ChannelMap& map, const Acquisition& acq);
  ~RunMonitor() override;
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  void Configure(const MonitorSettings& settings);
  const MonitorSettings& settings() const { return settings_; }

  // A run starts. Its events go to `eventsPath` and the intervals' extremes to `extremesPath`
  // ("" = no such file; appended when they exist). False, with `error`, when a file cannot be
  // opened (the run may go on without it).
  bool StartRun(const std::string& eventsPath, const std::string& extremesPath, std::string& error);
  // The run ends: the interval begun becomes a row, open events end, the files close.
  void EndRun();
  // The cycle's record sink behind this one (null: no data file).
  RecordSink* Through(RecordSink* next) {
    next_ = next;
    return this;
  }

  void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                   double temperature, const std::string& waveLength) override;
  void value(int slot, double x) override;
  void endSample() override;

  const ChannelChange& change(int g) const { return tracker_.of(g); }
  const ChannelVerdict& verdict(int g) const { return judge_.of(g); }
  // The channels that failed in this run (for a view that shows only those).
  std::vector<int> failedSlots() const { return judge_.failedSlots(); }
  int failedCount() const { return judge_.failedCount(); }
  bool judging() const { return judge_.active(); }
  const std::vector<MonitorEvent>& events() const { return events_; }
  long long eventCount() const { return eventCount_; }
  int eventsOf(int g) const { return eventsPerSlot_[static_cast<size_t>(g)]; }
  const ChangeHistory& history() const { return history_; }
  const std::string& eventsPath() const { return eventsFile_.path(); }
  const std::string& extremesPath() const { return interval_.extremesPath(); }
  // Local time of the run's first sample, with its zone.
  const std::string& startedAt() const { return startedAt_; }

  // Told of every event and of every channel's first failure (the window's status line).
  JournalEvents* journal = nullptr;
  std::function<void(const MonitorEvent&)> onEvent;
  std::function<void(int slot, const std::string& why)> onFail;
  // A line of the events or the extremes file that could not be written: told once per file
  // until a line is written to it again.
  std::function<void(const std::string&)> onWriteError;
  // Whether any line of those files could not be written in this run.
  bool filesFailed() const;

 private:
  void Restart();
  void TakeEvent(const TransientEvent& e);
  std::string TimeAt(double ms) const;
  void JudgeCycle();

  DeviceRack& rack_;
  const ChannelMap& map_;
  const Acquisition& acq_;
  MonitorSettings settings_;
  RecordSink* next_ = nullptr;
  ChangeTracker tracker_;
  LimitJudge judge_;
  TransientDetector detector_;
  IntervalRecorder interval_;
  ChangeHistory history_;
  std::vector<double> absolute_ = std::vector<double>(16 * 24, 0.0);  // of this cycle
  std::vector<MonitorEvent> events_;
  std::vector<int> eventsPerSlot_ = std::vector<int>(16 * 24, 0);
  long long eventCount_ = 0;
  LineFile eventsFile_;
  std::string zone_;
  std::string startedAt_;
  // The run's clock: the monotonic time of its first sample and that sample's local time as
  // seconds since the epoch, so that a time on the run's clock reads as local time.
  double firstMs_ = -1;
  double firstEpochMs_ = 0;
  double ms_ = 0;  // this cycle's monotonic time
  int sample_ = 0;
  bool relative_ = false;
};

}  // namespace zerin
