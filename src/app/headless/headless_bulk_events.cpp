#include "app/headless/headless_bulk_events.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/headless/headless_options.h"
#include "app/headless/headless_rack.h"
#include "bulk/bulk_transients.h"
#include "run/monitor_settings.h"
#include "storage/atomic_file.h"

namespace zerin {

bool IsHeadlessBulkEvents(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--bulk-events" || a.rfind("--bulk-events=", 0) == 0) return true;
  return false;
}

bool ParseHeadlessBulkEventsOptions(const std::vector<std::string>& args,
                                    HeadlessBulkEventsOptions& o, std::string& error) {
  error.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (takeBackendOption(args, i, o.backend, error)) {
      if (!error.empty()) return false;
      continue;
    }
    OptionArgument option(args, i);
    const std::string name = option.name();
    if (name == "--headless") continue;
    if (name == "--overwrite") {
      o.overwrite = true;
      continue;
    }
    std::string value;
    if (!option.value(value, error)) {
      error = "unknown option '" + args[i] + "' for --bulk-events (see --help)";
      return false;
    }
    double level = 0;
    int64_t ms = 0;
    std::string bad;
    if (name == "--bulk-events") {
      o.bulkFile = value;
    } else if (name == "--events") {
      o.out = value;
    } else if (name == "--event-db") {
      if (!ParseLevel(value, level, false) || level <= 0) bad = "a size in dB";
      o.thresholdDb = level;
    } else if (name == "--event-min") {
      if (!ParseDuration(value, ms)) bad = "a duration like 20ms";
      o.minimumMs = ms;
    } else if (name == "--change-from") {
      if (value != "start" && value != "reference") bad = "start or reference";
      o.fromReference = value == "reference";
    } else if (name == "--monitor") {
      std::vector<int> one;
      if (!ParseChannelList(value, one, error) || one.size() != 1 || one[0] > 23)
        bad = "one channel 1..24 of the first meter";
      else
        o.monitor = one[0];
    } else if (name == "--channels") {
      if (!ParseChannelList(value, o.channels, error)) return false;
      for (int c : o.channels)
        if (c > 23) bad = "channels 1..24 of the first meter";
    } else {
      error = "unknown option '" + name + "' for --bulk-events (see --help)";
      return false;
    }
    if (!bad.empty()) {
      error = name + ": '" + value + "' is not " + bad;
      return false;
    }
  }
  if (o.bulkFile.empty()) {
    error = "--bulk-events needs a bulk file";
    return false;
  }
  return true;
}

int RunHeadlessBulkEvents(const HeadlessBulkEventsOptions& o, std::FILE* out, std::FILE* err) {
  int argc = 1;
  char name[] = "zerin";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  // A file the operator has is never replaced unasked.
  const std::string path = o.out.empty() ? o.bulkFile + ".events.csv" : o.out;
  if (!o.overwrite && std::filesystem::exists(path)) {
    std::fprintf(err,
                 "zerin: %s exists and is left as it is: give --overwrite to replace it, or name "
                 "another file with --events\n",
                 path.c_str());
    return 2;
  }
  RackOpener opener(o.backend);
  DeviceRack rack;  // the first meter converts the readings, as the view does
  if (const std::optional<int> status =
          OpenRackForBulkFile(opener, o.backend, o.bulkFile, rack, out, err))
    return *status;
  TUSBOPM& meter = *rack.meter(0);

  BulkTransientOptions b;
  for (int c = 0; c <= meter.numChannels && c < 24; ++c)
    if (o.channels.empty() ||
        std::find(o.channels.begin(), o.channels.end(), c) != o.channels.end())
      b.channels.push_back(c);
  b.thresholdDb = o.thresholdDb;
  b.minimumMs = static_cast<double>(o.minimumMs);
  b.fromReference = o.fromReference;
  b.monitor = o.monitor;
  for (int c = 0; c < 24; ++c)
    b.references[static_cast<size_t>(c)] =
        meter.calTable[meter.chBuffer[c].waveIndex & 7][c].refPower;
  const BulkTransientResult r = FindBulkTransients(o.bulkFile, meter, b);
  if (!r.error.empty()) std::fprintf(err, "zerin: %s: %s\n", o.bulkFile.c_str(), r.error.c_str());

  // Times in seconds after the capture's first data record.
  std::string text =
      "Channel,Start s,End s,Duration ms,Deepest dB,Before s,Before dB,After s,After dB\n";
  for (const TransientEvent& e : r.events) {
    const bool before = e.before.index >= 0, after = e.after.index >= 0;
    text += "CH" + std::to_string(e.slot + 1) + "," + FixedText(e.start.ms / 1000, 4) + "," +
            FixedText((after ? e.after.ms : e.lastMs) / 1000, 4) + "," +
            FixedText(e.durationMs(), 1) + "," + FixedText(e.deepest, 4) + "," +
            (before ? FixedText(e.before.ms / 1000, 4) : "") + "," +
            (before ? FixedText(e.before.change, 4) : "") + "," +
            (after ? FixedText(e.after.ms / 1000, 4) : "") + "," +
            (after ? FixedText(e.after.change, 4) : "") + "\n";
  }
  // Whole or not at all: an earlier file of that name stays as it was when this one fails.
  std::string error;
  if (!ReplaceTextFile(path, text, "the events file", error)) {
    std::fprintf(err, "zerin: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(out, "%zu event(s) into %s\n%lld of %lld block(s) read%s\n", r.events.size(),
               path.c_str(), r.blocksRead, r.blocks,
               r.indexUsed ? " (the min/max index decided the rest)" : " (no index)");
  return r.error.empty() ? 0 : 1;
}

}  // namespace zerin
