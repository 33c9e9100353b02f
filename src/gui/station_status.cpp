#include "gui/station_status.h"

#include "gui/views/meters_view.h"
#include "gui/views/status_bar_view.h"
#include "rack/meter_rows.h"
#include "seams/clock.h"

namespace zerin {

StationStatus::StationStatus(StatusBarView& bar, MetersView& meters, RunController& run,
                             Acquisition& acq, DeviceRack& rack)
    : bar_(bar), meters_(meters), run_(run), acq_(acq), rack_(rack) {
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, [this]() {
    ShowTimes();
    RefreshMeters();
  });
  connect(&run_, &RunController::stateChanged, this, &StationStatus::StateChanged);
}

void StationStatus::StateChanged(RunState state) {
  bar_.ShowRunState(state);
  if (state == RunState::Running) {
    timed_ = true;
    startedMs_ = clock().monotonicMillis();
    replacedAtStart_ = ReplacedTotal();
    bar_.ShowRemaining({});
    bar_.ShowReplaced(0);
    if (run_.mode() == RunMode::Bulk || run_.mode() == RunMode::Scope) bar_.ShowSamples(0);
    refresh_.start();
  } else if (state == RunState::Idle) {
    refresh_.stop();
    bar_.ShowRemaining({});
  }
  ShowTimes();
  RefreshMeters();
}

void StationStatus::ShowTimes() {
  if (!timed_) return;
  if (run_.going())
    bar_.ShowElapsed(static_cast<long long>((clock().monotonicMillis() - startedMs_) / 1000));
}

long long StationStatus::ReplacedTotal() const {
  long long n = 0;
  for (int d = 0; d < rack_.USBDevices; ++d) n += acq_.health.state(d).replacedReadings;
  return n;
}

long long StationStatus::ReplacedSinceStart() const { return ReplacedTotal() - replacedAtStart_; }

void StationStatus::SampleTaken() {
  bar_.ShowSamples(acq_.sampleCount);
  bar_.ShowReplaced(ReplacedSinceStart());
  ShowTimes();
}

void StationStatus::BlocksWritten(long long blocks) {
  bar_.ShowSamples(blocks * static_cast<long long>(kBulkScans));
  ShowTimes();
}

void StationStatus::TimeLeft(const QString& text) { bar_.ShowRemaining(text); }

void StationStatus::RefreshMeters() { meters_.Show(MeterRows(rack_, acq_.health)); }

}  // namespace zerin
