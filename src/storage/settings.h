// The settings file (under ~/.config/zerin/, see program_paths.h): the operator's setup between
// sessions. Read once at start-up (LoadSettings), written on "Save Setup" (SaveSettings); the
// graph series colours are read whenever the series are built (LoadChannelColors).
//
// Values: booleans "1"/"0" (read as integers, non-zero true), decimal integers, floats as the
// shortest text of up to 15 significant digits with the user's decimal separator (read with a
// point or a comma), strings unchanged. A missing or unreadable value gives the key's default.
//
// Saving keeps an existing file's order, comments, unknown keys and line ends (CR LF stays
// CR LF; a new file gets LF), and replaces the file by an atomic rename: a failed write leaves
// the old file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/regional.h"

namespace zerin {

struct SeriesColor {
  int red = 0, green = 0, blue = 0;  // bytes 0..255
  // Read from the file (at least one of its keys present); a series without keys may take a
  // colour of its own instead of the default. Not part of the colour's value.
  bool saved = false;
  bool operator==(const SeriesColor& o) const {
    return red == o.red && green == o.green && blue == o.blue;
  }
};

// One field per key; defaults come from the key table (defaultSettings).
struct Settings {
  // [Graph]
  int nPoints = 0;
  bool scroll = false;
  bool showGraph = false;
  double ymaxAbs = 0, yminAbs = 0;  // AYMax, AYmin
  bool yminor = false;
  double ymaxRel = 0, yminRel = 0;  // RYmax, RYmin
  bool yminorRel = false;
  double ymaxAbsLog = 0, yminAbsLog = 0, ymaxRelLog = 0, yminRelLog = 0;  // AYLMax ... RYLmin
  // [Other]
  int rps = 0;
  // [Measurement]
  bool relative = false;
  bool absolute = false;
  bool showCountdown = false;
  int milli = 0, seconds = 0, minutes = 0, hours = 0;      // acquisition period
  int lMilli = 0, lSeconds = 0, lMinutes = 0, lHours = 0;  // test length
  bool temperature = false;
  // [Channel] ch<g>: the active flag of slot g, g = 0 .. totalChannels - 1
  std::vector<bool> channels;
  // [File]
  std::string dataFile;  // as the file holds it (see dataFilePath in data_file_prep.h)
  bool csv = false, xls = false, noFile = false;
  // StopOnWriteFailure: a run stops when its data file cannot be written (a full disk); by
  // default it goes on and keeps the records until the file takes them.
  bool stopOnWriteFailure = false;
  // [Store] Connection: the fleet store's connection string, kept without a password (libpq's
  // password file or environment supplies it); empty = no store.
  std::string storeConnection;
  // [Monitor]: the watch over the paths of a long test (the run core reads these texts).
  bool changeFromReference = false;  // the change is taken from the reference, not the start
  std::string monitorChannels;       // "meter:channel,..." 1-based
  double limitDb = 0;                // +-dB on the change; 0 = none
  std::string channelLimits;         // "slot=dB,..." 1-based
  std::string floorDbm, ceilingDbm;  // absolute bounds; empty = none
  double eventDb = 0;                // transient threshold; 0 = no events
  int eventMinMs = 10;               // the shortest transient that makes an event
  int recordIntervalMs = 0;          // rows at this interval; 0 = every cycle
  // [Graph] ch<i>r, ch<i>g, ch<i>b: written by SaveSettings for each series; read back by
  // LoadChannelColors, not by LoadSettings.
  std::vector<SeriesColor> colors;

  bool operator==(const Settings&) const = default;
};

enum class DataFileKind { None, Csv, Xls, NoFile };

// Every key at its default, `totalChannels` active channels, no colours.
Settings defaultSettings(int totalChannels);
// The kind the settings select: CSV, else XLS, else "No Data File", else none.
DataFileKind selectedDataFileKind(const Settings& s);
// Relative mode is selected when "relative" is set and "absolute" is not (absolute is applied
// last and wins when both are set; with neither the window keeps its default, absolute).
bool relativeModeSelected(const Settings& s);
// The colour of a series without keys: red 102, green 20, blue 20.
SeriesColor defaultSeriesColor();

// The settings held by the text of a settings file (missing keys at their defaults).
Settings parseSettings(std::string_view iniText, int totalChannels,
                       const RegionalFormats& f = userRegionalFormats());
// The colours of series 0 .. seriesCount - 1; each part cut to its low 8 bits.
std::vector<SeriesColor> parseChannelColors(std::string_view iniText, int seriesCount);
// The text of `oldText` with every key of `s` set (order, comments and unknown keys kept).
std::string mergeSettings(std::string_view oldText, const Settings& s, const RegionalFormats& f);

// The settings file `file` (program_paths.h says where it lives).
// Creates its folder when missing, then reads the file (a missing file gives the defaults).
Settings LoadSettings(const std::string& file, int totalChannels,
                      const RegionalFormats& f = userRegionalFormats());
// Writes every key of `s` (and its colours); raises FileError when the file cannot be written.
void SaveSettings(const std::string& file, const Settings& s,
                  const RegionalFormats& f = userRegionalFormats());
std::vector<SeriesColor> LoadChannelColors(const std::string& file, int seriesCount);

}  // namespace zerin
