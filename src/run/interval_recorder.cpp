#include "run/interval_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "run/monitor_settings.h"

namespace zerin {

std::string IsoTimeText(const LocalDateTime& t, const std::string& zone) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.msec);
  return text + zone;
}

std::string ZoneText(long seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const int minutes = static_cast<int>(std::labs(seconds) / 60 % (24 * 60));
  char text[32];
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  return text;
}

std::string LocalZoneOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ZoneText(local.tm_gmtoff);
}

IntervalRecorder::~IntervalRecorder() { CloseExtremes(); }

bool IntervalRecorder::OpenExtremes(const std::string& path, const std::vector<int>& slotList,
                                    std::string& error) {
  CloseExtremes();
  if (path.empty()) return true;
  std::string titles = "Row,Time";
  for (int g : slotList)
    titles += ",CH" + std::to_string(g + 1) + " least,CH" + std::to_string(g + 1) + " most";
  return extremes_.Open(path, titles, error);
}

void IntervalRecorder::CloseExtremes() { extremes_.Close(); }

void IntervalRecorder::Restart() {
  rows_ = 0;
  NewRun();
}

void IntervalRecorder::NewRun() {
  pending_ = false;
  intervalStart_ = -1;
  slots_.clear();
  indexOf_.assign(indexOf_.size(), -1);
}

// The slots stay in ascending order, as the data file lists them.
IntervalRecorder::Slot& IntervalRecorder::slotState(int slot) {
  if (indexOf_[static_cast<size_t>(slot)] < 0) {
    Slot s;
    s.slot = slot;
    auto at = std::lower_bound(slots_.begin(), slots_.end(), slot,
                               [](const Slot& a, int g) { return a.slot < g; });
    slots_.insert(at, s);
    for (size_t i = 0; i < slots_.size(); ++i)
      indexOf_[static_cast<size_t>(slots_[i].slot)] = static_cast<int>(i);
  }
  return slots_[static_cast<size_t>(indexOf_[static_cast<size_t>(slot)])];
}

void IntervalRecorder::Begin(int sample, const LocalDateTime& when, const std::string& stamp,
                             double temperature, const std::string& waveLength, double ms) {
  if (sample == 0) Restart();
  if (intervalStart_ < 0) intervalStart_ = ms;
  when_ = when;
  stamp_ = stamp;
  temperature_ = temperature;
  waveLength_ = waveLength;
  ms_ = ms;
}

void IntervalRecorder::Value(int slot, double x, bool standIn) {
  if (slot < 0 || slot >= static_cast<int>(indexOf_.size())) return;
  Slot& s = slotState(slot);
  s.last = x;
  pending_ = true;
  if (standIn || std::isnan(x)) return;
  if (s.count == 0) {
    s.sum = 0;
    s.least = s.most = x;
  }
  s.sum += x;
  s.least = std::min(s.least, x);
  s.most = std::max(s.most, x);
  ++s.count;
}

void IntervalRecorder::End(RecordSink* next, const std::string& zone) {
  const double interval = static_cast<double>(intervalMs_);
  // The first cycle of a numbering is a row of its own; then one row per interval.
  if (rows_ == 0) {
    writeRow(next, zone);
    intervalStart_ = ms_;
    return;
  }
  if (ms_ - intervalStart_ < interval) return;
  writeRow(next, zone);
  intervalStart_ += interval;
  // A cycle that came late does not make the next intervals short.
  if (ms_ - intervalStart_ >= interval) intervalStart_ = ms_;
}

void IntervalRecorder::Flush(RecordSink* next, const std::string& zone) {
  if (pending_) writeRow(next, zone);
}

void IntervalRecorder::writeRow(RecordSink* next, const std::string& zone) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const int row = rows_++;
  pending_ = false;
  if (next) next->beginSample(row, when_, stamp_, temperature_, waveLength_);
  std::string line;
  if (extremes_.isOpen()) line = std::to_string(row) + "," + IsoTimeText(when_, zone);
  for (Slot& s : slots_) {
    const bool valid = s.count > 0;
    if (next) next->value(s.slot, valid ? s.sum / s.count : s.last);
    if (extremes_.isOpen())
      line +=
          "," + FixedText(valid ? s.least : kNaN, 4) + "," + FixedText(valid ? s.most : kNaN, 4);
    s.count = 0;
  }
  if (next) next->endSample();
  if (extremes_.isOpen()) extremes_.Append(line);
}

}  // namespace zerin
