// What the operator sets for watching many paths through a long test: the change of each
// channel from the start of the run (or from its reference), a monitor channel per meter whose
// change is taken off the other channels of that meter, limits on the change and on the
// absolute power, transient events (a threshold held for a minimum time) and the interval at
// which rows are recorded while everything else still sees every cycle. The window, the
// headless mode and the settings file share these values and their texts.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace zerin {

struct Settings;

struct MonitorSettings {
  static constexpr int kMeters = 16;
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

  // The change is taken from each channel's reference instead of its first valid value.
  bool fromReference = false;
  // Per meter: the channel number 0..23 of its monitor path; -1 = none.
  std::array<int, kMeters> monitor = filled(-1);
  // A channel fails when its change leaves +-limitDb (0 = no limit), or the limit of its own.
  double limitDb = 0;
  std::map<int, double> channelLimitDb;  // slot -> dB (0: that channel has none)
  // ... or when its absolute power leaves floor..ceiling (NaN = no bound).
  double floorDbm = kNone;
  double ceilingDbm = kNone;
  // A change of at least eventDb (0 = no events) for at least eventMinMs makes one event.
  double eventDb = 0;
  int64_t eventMinMs = 10;
  // Rows go to the data file once per interval (0 = every cycle).
  int64_t recordIntervalMs = 0;

  // The limit of slot g in dB; 0 when it has none.
  double limitOf(int g) const {
    const auto it = channelLimitDb.find(g);
    return it != channelLimitDb.end() ? it->second : limitDb;
  }
  bool anyLimit() const;
  bool anyMonitor() const;
  bool operator==(const MonitorSettings& o) const;

 private:
  static std::array<int, kMeters> filled(int v) {
    std::array<int, kMeters> a;
    a.fill(v);
    return a;
  }
};

// The monitor channels as text: "1:24,3:1" (meter 1-based : channel 1-based).
std::string MonitorListText(const MonitorSettings& s);
// Reads such a text into `s.monitor`; false, with `error`, when it is malformed.
bool ParseMonitorList(const std::string& text, MonitorSettings& s, std::string& error);
// Per-channel limits as text: "5=0.5,17=1" (slot 1-based = dB).
std::string ChannelLimitsText(const MonitorSettings& s);
bool ParseChannelLimits(const std::string& text, MonitorSettings& s, std::string& error);
// A number in dB or dBm; an empty text is NaN when `emptyIsNone`. False when malformed.
bool ParseLevel(const std::string& text, double& out, bool emptyIsNone);
// The shortest text of a level (with a point), "" for NaN.
std::string LevelText(double v);

// `v` in fixed notation with `decimals` decimals and a point, whatever the user's locale; ""
// for NaN.
std::string FixedText(double v, int decimals);

// The settings file's [Monitor] keys as monitor settings; a malformed text is left at its
// default and said in `problems` (empty when all was read).
MonitorSettings MonitorFromSettings(const Settings& s, std::string& problems);
// ... and back.
void MonitorToSettings(const MonitorSettings& m, Settings& s);
}  // namespace zerin
