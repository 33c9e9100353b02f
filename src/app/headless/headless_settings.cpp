#include "app/headless/headless_settings.h"

#include <algorithm>

#include "storage/data_file_prep.h"
#include "storage/file_error.h"
#include "storage/text_file.h"

namespace zerin {

std::optional<Settings> ReadHeadlessSettings(const std::string& path, int totalChannels,
                                             std::string& note) {
  try {
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) {
      note = "Settings: none (" + path + " not found)";
      return std::nullopt;
    }
    note = "Settings: " + path;
    return parseSettings(*text, totalChannels);
  } catch (const FileError& e) {
    note = std::string("Settings: not read (") + e.what() + ")";
    return std::nullopt;
  }
}

namespace {

// The monitor values the command line gave, over those of the settings.
void TakeGivenMonitorOptions(const HeadlessOptions& o, MonitorSettings& m) {
  const auto given = [&o](const char* name) { return o.monitorGiven.count(name) > 0; };
  const MonitorSettings& g = o.monitor;
  if (given("--change-from")) m.fromReference = g.fromReference;
  if (given("--monitor")) m.monitor = g.monitor;
  if (given("--limit")) m.limitDb = g.limitDb;
  if (given("--channel-limits")) m.channelLimitDb = g.channelLimitDb;
  if (given("--floor")) m.floorDbm = g.floorDbm;
  if (given("--ceiling")) m.ceilingDbm = g.ceilingDbm;
  if (given("--event-db")) m.eventDb = g.eventDb;
  if (given("--event-min")) m.eventMinMs = g.eventMinMs;
  if (given("--record-interval")) m.recordIntervalMs = g.recordIntervalMs;
}

}  // namespace

HeadlessPlan PlanHeadlessRun(const HeadlessOptions& o, const Settings* s,
                             const std::string& startFolder, int totalChannels) {
  // Without a settings file the settings' own defaults hold, as in the window.
  const Settings defaults = defaultSettings(totalChannels);
  const bool fromFile = s != nullptr;
  if (!s) s = &defaults;
  HeadlessPlan plan;
  plan.periodMs = o.periodMs;
  plan.lengthMs = o.lengthMs;
  plan.relative = o.relative;
  if (s) {
    if (!o.periodGiven)
      plan.periodMs = ((int64_t{s->hours} * 60 + s->minutes) * 60 + s->seconds) * 1000 + s->milli;
    const int64_t length =
        ((int64_t{s->lHours} * 60 + s->lMinutes) * 60 + s->lSeconds) * 1000 + s->lMilli;
    if (!o.lengthGiven && length > 0) plan.lengthMs = length;
    if (!o.modeGiven) plan.relative = relativeModeSelected(*s);
    plan.measureTemperature = s->temperature;
    plan.stopOnWriteFailure = o.stopOnWriteFailure || s->stopOnWriteFailure;
  }

  plan.monitor = MonitorFromSettings(*s, plan.monitorProblems);
  TakeGivenMonitorOptions(o, plan.monitor);

  plan.active.assign(static_cast<size_t>(std::max(totalChannels, 0)), true);
  for (int g = 0; g < totalChannels; ++g) {
    const size_t i = static_cast<size_t>(g);
    if (!o.channels.empty())
      plan.active[i] = std::binary_search(o.channels.begin(), o.channels.end(), g);
    else if (fromFile && i < s->channels.size())
      plan.active[i] = s->channels[i];
  }

  if (o.noFile) return plan;
  if (!o.csv.empty() || !o.xls.empty()) {
    plan.kind = o.csv.empty() ? DataFileKind::Xls : DataFileKind::Csv;
    plan.fileName = o.csv.empty() ? o.xls : o.csv;
  } else if (fromFile) {
    const DataFileKind kind = selectedDataFileKind(*s);
    const std::string name = dataFilePath(s->dataFile, startFolder);
    if ((kind == DataFileKind::Csv || kind == DataFileKind::Xls) && !name.empty()) {
      plan.kind = kind;
      plan.fileName = name;
      plan.fileFromSettings = true;
    }
  }
  return plan;
}

}  // namespace zerin
