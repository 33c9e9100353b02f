// Binds the run core to the station views: the run state, times, sample count and replaced
// readings go to the status bar, the meters' answers to the meters list. The window tells it
// of each sample, each bulk block and the time left; the run controller tells it of the state.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "run/acquisition.h"
#include "run/run_controller.h"

namespace zerin {

class MetersView;
class StatusBarView;

class StationStatus final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 1000;

  StationStatus(StatusBarView& bar, MetersView& meters, RunController& run, Acquisition& acq,
                DeviceRack& rack);

  // A live cycle has written its sample.
  void SampleTaken();
  // A bulk capture has appended its block number `blocks`.
  void BlocksWritten(long long blocks);
  // The time left of the test length; empty = none.
  void TimeLeft(const QString& text);
  // The meters list anew (after the meters were opened, a setting or an answer changed).
  void RefreshMeters();

 private:
  void StateChanged(RunState state);
  void ShowTimes();
  long long ReplacedSinceStart() const;
  long long ReplacedTotal() const;

  StatusBarView& bar_;
  MetersView& meters_;
  RunController& run_;
  Acquisition& acq_;
  DeviceRack& rack_;
  QTimer refresh_;  // elapsed time and the meters list while a run goes on
  uint64_t startedMs_ = 0;
  long long replacedAtStart_ = 0;
  bool timed_ = false;  // a run has started since the window opened
};

}  // namespace zerin
