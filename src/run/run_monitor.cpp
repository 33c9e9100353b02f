#include "run/run_monitor.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "seams/clock.h"

namespace zerin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kEventTitles =
    "Channel,Meter,Serial,Start,End,Duration ms,Deepest dB,Before,Before dB,After,After dB";

double epochMs(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm)) * 1000.0 + t.msec;
}

}  // namespace

std::string EventsPathFor(const std::string& dataFile) { return dataFile + ".events.csv"; }
std::string ExtremesPathFor(const std::string& dataFile) { return dataFile + ".minmax.csv"; }

RunMonitor::RunMonitor(DeviceRack& rack, const ChannelMap& map, const Acquisition& acq)
    : rack_(rack), map_(map), acq_(acq) {
  detector_.onEvent = [this](const TransientEvent& e) { TakeEvent(e); };
  Configure(settings_);
}

RunMonitor::~RunMonitor() = default;

bool RunMonitor::filesFailed() const {
  return eventsFile_.anyFailed() || interval_.extremesFile().anyFailed();
}

void RunMonitor::Configure(const MonitorSettings& settings) {
  settings_ = settings;
  tracker_.Configure(settings);
  judge_.Configure(settings);
  detector_.Configure(settings.eventDb, static_cast<double>(settings.eventMinMs),
                      ChangeTracker::kSlots);
  interval_.Configure(settings.recordIntervalMs);
}

bool RunMonitor::StartRun(const std::string& eventsPath, const std::string& extremesPath,
                          std::string& error) {
  EndRun();
  zone_ = LocalZoneOffset();
  interval_.NewRun();
  detector_.Reset();
  bool ok = true;
  const auto tell = [this](const std::string& text) {
    if (onWriteError) onWriteError(text);
  };
  eventsFile_.onError = tell;
  interval_.extremesFile().onError = tell;
  if (!eventsPath.empty() && detector_.active() &&
      !eventsFile_.Open(eventsPath, kEventTitles, error))
    ok = false;
  if (settings_.recordIntervalMs > 0 && !extremesPath.empty()) {
    std::vector<int> slotList;
    for (int g = 0; g < map_.totalChannels(); ++g)
      if (map_.measured(g)) slotList.push_back(g);
    std::string e;
    if (!interval_.OpenExtremes(extremesPath, slotList, e)) {
      error = error.empty() ? e : error + "; " + e;
      ok = false;
    }
  }
  return ok;
}

void RunMonitor::EndRun() {
  if (settings_.recordIntervalMs > 0) interval_.Flush(next_, zone_);
  detector_.Finish();
  interval_.CloseExtremes();
  eventsFile_.Close();
}

// A new numbering: a new start for the changes, the verdicts, the events and the rows.
void RunMonitor::Restart() {
  tracker_.Reset();
  judge_.Reset();
  detector_.Reset();
  history_.Reset();
  events_.clear();
  eventsPerSlot_.assign(eventsPerSlot_.size(), 0);
  eventCount_ = 0;
  firstMs_ = -1;
}

void RunMonitor::beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                             double temperature, const std::string& waveLength) {
  sample_ = sample;
  ms_ = static_cast<double>(clock().monotonicMicros()) / 1000.0;
  relative_ = acq_.options.relative;
  if (sample == 0) Restart();
  if (firstMs_ < 0) {
    firstMs_ = ms_;
    firstEpochMs_ = epochMs(when);
    if (zone_.empty()) zone_ = LocalZoneOffset();
    startedAt_ = IsoTimeText(when, zone_);
  }
  if (settings_.recordIntervalMs > 0) {
    interval_.Begin(sample, when, stamp, temperature, waveLength, ms_);
  } else if (next_) {
    next_->beginSample(sample, when, stamp, temperature, waveLength);
  }
}

void RunMonitor::value(int slot, double x) {
  const bool standIn = slot >= 0 && slot < static_cast<int>(acq_.standIn.size()) &&
                       acq_.standIn[static_cast<size_t>(slot)];
  if (settings_.recordIntervalMs > 0) {
    interval_.Value(slot, x, standIn);
  } else if (next_) {
    next_->value(slot, x);
  }
  if (standIn || std::isnan(x) || slot < 0 || slot >= ChangeTracker::kSlots) return;
  const double reference = acq_.reference(slot);
  const double absolute = relative_ ? x + reference : x;
  absolute_[static_cast<size_t>(slot)] = absolute;
  tracker_.Value(slot, absolute, reference, x);
}

void RunMonitor::endSample() {
  JudgeCycle();
  if (settings_.recordIntervalMs > 0) {
    interval_.End(next_, zone_);
  } else if (next_) {
    next_->endSample();
  }
}

void RunMonitor::JudgeCycle() {
  const std::vector<int>& changed = tracker_.EndCycle();
  const bool judging = judge_.active();
  const bool detecting = detector_.active();
  const double seconds = (ms_ - firstMs_) / 1000.0;
  for (int g : changed) {
    const double change = tracker_.of(g).now;
    if (judging && judge_.Judge(g, sample_, change, absolute_[static_cast<size_t>(g)])) {
      const ChannelVerdict& v = judge_.of(g);
      if (journal) {
        const TUSBOPM* m = rack_.meterOfSlot(g);
        journal->monitorEvent("limit", "\"slot\":" + std::to_string(g) + ",\"serial\":" +
                                           JsonString(m ? m->serialNumberUSB : "") +
                                           ",\"sample\":" + std::to_string(sample_) +
                                           ",\"why\":" + JsonString(v.why));
      }
      if (onFail) onFail(g, v.why);
    }
    if (detecting) detector_.Feed(g, ChangeSample{ms_, change, sample_});
    history_.Add(g, seconds, change);
  }
}

std::string RunMonitor::TimeAt(double ms) const {
  const double epoch = firstEpochMs_ + (ms - firstMs_);
  const std::time_t seconds = static_cast<std::time_t>(std::floor(epoch / 1000.0));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  LocalDateTime t{tm.tm_year + 1900,
                  tm.tm_mon + 1,
                  tm.tm_mday,
                  tm.tm_hour,
                  tm.tm_min,
                  tm.tm_sec,
                  static_cast<int>(epoch - static_cast<double>(seconds) * 1000.0)};
  return IsoTimeText(t, ZoneText(tm.tm_gmtoff));
}

void RunMonitor::TakeEvent(const TransientEvent& e) {
  MonitorEvent m;
  m.slot = e.slot;
  if (const TUSBOPM* meter = rack_.meterOfSlot(e.slot)) m.serial = meter->serialNumberUSB;
  m.start = TimeAt(e.start.ms);
  m.end = TimeAt(e.after.index >= 0 ? e.after.ms : e.lastMs);
  m.startMs = e.start.ms - firstMs_;
  m.durationMs = e.durationMs();
  m.deepestDb = e.deepest;
  m.before = e.before.index >= 0 ? TimeAt(e.before.ms) : "";
  m.beforeDb = e.before.index >= 0 ? e.before.change : kNaN;
  m.after = e.after.index >= 0 ? TimeAt(e.after.ms) : "";
  m.afterDb = e.after.index >= 0 ? e.after.change : kNaN;
  ++eventCount_;
  ++eventsPerSlot_[static_cast<size_t>(e.slot)];
  const std::string channel = "CH" + std::to_string(e.slot + 1);
  if (eventsFile_.isOpen())
    eventsFile_.Append(channel + "," + std::to_string(ChannelMap::meterOf(e.slot) + 1) + "," +
                       m.serial + "," + m.start + "," + m.end + "," + FixedText(m.durationMs, 1) +
                       "," + FixedText(m.deepestDb, 4) + "," + m.before + "," +
                       FixedText(m.beforeDb, 4) + "," + m.after + "," + FixedText(m.afterDb, 4));
  if (journal) {
    journal->monitorEvent(
        "transient", "\"slot\":" + std::to_string(e.slot) + ",\"channel\":" + JsonString(channel) +
                         ",\"serial\":" + JsonString(m.serial) +
                         ",\"start\":" + JsonString(m.start) + ",\"end\":" + JsonString(m.end) +
                         ",\"duration_ms\":" + FixedText(m.durationMs, 1) +
                         ",\"deepest_db\":" + FixedText(m.deepestDb, 4));
  }
  if (onEvent) onEvent(m);
  if (events_.size() < kKeptEvents) events_.push_back(std::move(m));
}

}  // namespace zerin
