#include "run/monitor_settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "storage/settings.h"

namespace zerin {

namespace {

std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    std::string item = text.substr(at, comma - at);
    const size_t first = item.find_first_not_of(' ');
    const size_t last = item.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    at = comma + 1;
  }
  return out;
}

bool wholeNumber(const std::string& s, int& out) {
  if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::atoi(s.c_str());
  return true;
}

}  // namespace

bool MonitorSettings::anyLimit() const {
  if (limitDb > 0 || !std::isnan(floorDbm) || !std::isnan(ceilingDbm)) return true;
  for (const auto& [g, db] : channelLimitDb)
    if (db > 0) return true;
  return false;
}

bool MonitorSettings::anyMonitor() const {
  for (int c : monitor)
    if (c >= 0) return true;
  return false;
}

bool MonitorSettings::operator==(const MonitorSettings& o) const {
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  return fromReference == o.fromReference && monitor == o.monitor && limitDb == o.limitDb &&
         channelLimitDb == o.channelLimitDb && same(floorDbm, o.floorDbm) &&
         same(ceilingDbm, o.ceilingDbm) && eventDb == o.eventDb && eventMinMs == o.eventMinMs &&
         recordIntervalMs == o.recordIntervalMs;
}

std::string MonitorListText(const MonitorSettings& s) {
  std::string out;
  for (int d = 0; d < MonitorSettings::kMeters; ++d) {
    if (s.monitor[d] < 0) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(d + 1) + ':' + std::to_string(s.monitor[d] + 1);
  }
  return out;
}

bool ParseMonitorList(const std::string& text, MonitorSettings& s, std::string& error) {
  std::array<int, MonitorSettings::kMeters> monitor;
  monitor.fill(-1);
  for (const std::string& item : items(text)) {
    const size_t colon = item.find(':');
    int meter = 0, channel = 0;
    if (colon == std::string::npos || !wholeNumber(item.substr(0, colon), meter) ||
        !wholeNumber(item.substr(colon + 1), channel) || meter < 1 ||
        meter > MonitorSettings::kMeters || channel < 1 || channel > 24) {
      error = "monitor channel '" + item + "' is not METER:CHANNEL (meter 1..16, channel 1..24)";
      return false;
    }
    monitor[meter - 1] = channel - 1;
  }
  s.monitor = monitor;
  return true;
}

std::string ChannelLimitsText(const MonitorSettings& s) {
  std::string out;
  for (const auto& [g, db] : s.channelLimitDb) {
    if (!out.empty()) out += ',';
    out += std::to_string(g + 1) + '=' + LevelText(db);
  }
  return out;
}

bool ParseChannelLimits(const std::string& text, MonitorSettings& s, std::string& error) {
  std::map<int, double> limits;
  for (const std::string& item : items(text)) {
    const size_t eq = item.find('=');
    int slot = 0;
    double db = 0;
    if (eq == std::string::npos || !wholeNumber(item.substr(0, eq), slot) || slot < 1 ||
        slot > 384 || !ParseLevel(item.substr(eq + 1), db, false) || db < 0) {
      error = "channel limit '" + item + "' is not CHANNEL=DB (channel 1..384, dB 0 or more)";
      return false;
    }
    limits[slot - 1] = db;
  }
  s.channelLimitDb = limits;
  return true;
}

bool ParseLevel(const std::string& text, double& out, bool emptyIsNone) {
  if (text.empty()) {
    if (!emptyIsNone) return false;
    out = MonitorSettings::kNone;
    return true;
  }
  std::string s = text;
  for (char& c : s)
    if (c == ',') c = '.';
  if (s.starts_with('+')) s.erase(0, 1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::string LevelText(double v) {
  if (std::isnan(v)) return {};
  // Independent of the user's locale: the settings file and the command line use a point.
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string FixedText(double v, int decimals) {
  if (std::isnan(v)) return {};
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

MonitorSettings MonitorFromSettings(const Settings& s, std::string& problems) {
  MonitorSettings m;
  problems.clear();
  const auto note = [&problems](const std::string& text) {
    problems += (problems.empty() ? "" : "; ") + text;
  };
  std::string error;
  m.fromReference = s.changeFromReference;
  if (!ParseMonitorList(s.monitorChannels, m, error)) note(error);
  m.limitDb = s.limitDb > 0 ? s.limitDb : 0;
  if (!ParseChannelLimits(s.channelLimits, m, error)) note(error);
  if (!ParseLevel(s.floorDbm, m.floorDbm, true)) note("FloorDbm '" + s.floorDbm + "'");
  if (!ParseLevel(s.ceilingDbm, m.ceilingDbm, true)) note("CeilingDbm '" + s.ceilingDbm + "'");
  m.eventDb = s.eventDb > 0 ? s.eventDb : 0;
  m.eventMinMs = s.eventMinMs > 0 ? s.eventMinMs : 0;
  m.recordIntervalMs = s.recordIntervalMs > 0 ? s.recordIntervalMs : 0;
  return m;
}

void MonitorToSettings(const MonitorSettings& m, Settings& s) {
  s.changeFromReference = m.fromReference;
  s.monitorChannels = MonitorListText(m);
  s.limitDb = m.limitDb;
  s.channelLimits = ChannelLimitsText(m);
  s.floorDbm = LevelText(m.floorDbm);
  s.ceilingDbm = LevelText(m.ceilingDbm);
  s.eventDb = m.eventDb;
  s.eventMinMs = static_cast<int>(m.eventMinMs);
  s.recordIntervalMs = static_cast<int>(m.recordIntervalMs);
}

}  // namespace zerin
