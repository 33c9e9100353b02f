// The settings file of the window (~/.config/zerin/zerin.ini, or the one --settings names) for a
// headless run: what the command line leaves open is taken from the operator's saved setup.
// An option always wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_options.h"
#include "storage/settings.h"

namespace zerin {

// What a headless run does, the options and the settings taken together.
struct HeadlessPlan {
  int64_t periodMs = 500;
  int64_t lengthMs = -1;  // -1: no test length
  bool relative = false;
  bool measureTemperature = false;
  bool stopOnWriteFailure = false;
  // The active flag of every slot, 0 .. totalChannels - 1.
  std::vector<bool> active;
  DataFileKind kind = DataFileKind::None;  // Csv, Xls or None
  std::string fileName;
  bool fileFromSettings = false;
  // The watch over the paths: the settings' [Monitor] keys, each option given winning.
  MonitorSettings monitor;
  std::string monitorProblems;  // settings texts that could not be read
};

// The settings file `file`; nullopt when there is none. Unlike the window, a headless run
// creates no folder for it. `note` says what was read.
std::optional<Settings> ReadHeadlessSettings(const std::string& file, int totalChannels,
                                             std::string& note);

// The options, completed by `settings`; without a settings file (null) by the settings'
// defaults (as the window has them). A data file name of the settings without a folder is
// relative to `startFolder`.
HeadlessPlan PlanHeadlessRun(const HeadlessOptions& options, const Settings* settings,
                             const std::string& startFolder, int totalChannels);

}  // namespace zerin
