#include "app/headless/headless_bulk.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/headless/headless_options.h"
#include "app/headless/headless_rack.h"
#include "bulk/bulk_headless.h"
#include "rack/channel_map.h"
#include "seams/clock.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_close.h"
#include "store/store_sink.h"
#include "usb/version.h"

namespace zerin {

bool IsHeadlessBulk(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--bulk" || a == "--export-bulk" || a.rfind("--export-bulk=", 0) == 0 ||
        a == "--bulk-view" || a.rfind("--bulk-view=", 0) == 0)
      return true;
  return false;
}

namespace {

// What one of the option groups below made of an argument.
enum class Took { Not, Done, Failed };

Took takeBulkSwitch(const std::string& name, HeadlessBulkOptions& o) {
  if (name == "--headless") {
  } else if (name == "--bulk") {
    o.capture = true;
  } else if (name == "--relative") {
    o.relative = true;
  } else if (name == "--append") {
    o.append = true;
  } else if (name == "--overwrite") {
    o.overwrite = true;
  } else {
    return Took::Not;
  }
  return Took::Done;
}

// The files worked on and the store.
Took takeFileOption(OptionArgument& option, HeadlessBulkOptions& o, std::string& error) {
  const std::string name = option.name();
  std::string value;
  if (name == "--bulk-file" || name == "--export-bulk" || name == "--bulk-view" ||
      name == "--csv" || name == "--store" || name == "--station") {
    if (!option.value(value, error)) return Took::Failed;
  } else {
    return Took::Not;
  }
  if (name == "--bulk-file")
    o.bulkFile = value;
  else if (name == "--export-bulk")
    o.exportFile = value;
  else if (name == "--bulk-view")
    o.viewFile = value;
  else if (name == "--csv")
    o.csv = value;
  else
    (name == "--store" ? o.store : o.station) = value;
  return Took::Done;
}

// The part of the run worked on: the window, rate and points, the length and the channels.
Took takeWindowOption(OptionArgument& option, HeadlessBulkOptions& o, std::string& error) {
  const std::string name = option.name();
  std::string value;
  if (name == "--points") {
    if (!option.value(value, error)) return Took::Failed;
    char* end = nullptr;
    const long long n = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n < 1 || n > 100000000) {
      error = "--points: '" + value + "' is not a number of points 1..100000000";
      return Took::Failed;
    }
    o.points = n;
  } else if (name == "--start" || name == "--interval" || name == "--rate") {
    if (!option.value(value, error)) return Took::Failed;
    (name == "--start" ? o.start : name == "--interval" ? o.interval : o.rate) = value;
  } else if (name == "--length") {
    if (!option.value(value, error)) return Took::Failed;
    if (!ParseDuration(value, o.lengthMs)) {
      error = "--length: '" + value + "' is not a duration like 10s, 2m or 1h";
      return Took::Failed;
    }
  } else if (name == "--channels") {
    if (!option.value(value, error) || !ParseChannelList(value, o.channels, error))
      return Took::Failed;
    for (int c : o.channels)
      if (c > 23) {
        error = "--channels: bulk work uses the first meter's channels 1..24";
        return Took::Failed;
      }
  } else {
    return Took::Not;
  }
  return Took::Done;
}

// One kind of work, and what it needs besides.
bool checkBulkCombination(const HeadlessBulkOptions& o, std::string& error) {
  if (int{o.capture} + int{!o.exportFile.empty()} + int{!o.viewFile.empty()} != 1) {
    error =
        "give one of --bulk (a capture), --export-bulk FILE (an export) or --bulk-view FILE (a "
        "view)";
    return false;
  }
  if (!o.store.empty() && !ValidConnectionString(o.store, error)) {
    error = "--store: " + error;
    return false;
  }
  if (o.append && o.overwrite) {
    error = "--append and --overwrite exclude each other";
    return false;
  }
  if (!o.exportFile.empty() && o.csv.empty()) {
    error = "--export-bulk needs --csv OUT, the file to write";
    return false;
  }
  return true;
}

}  // namespace

bool ParseHeadlessBulkOptions(const std::vector<std::string>& args, HeadlessBulkOptions& o,
                              std::string& error) {
  error.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (takeBackendOption(args, i, o.backend, error)) {
      if (!error.empty()) return false;
      continue;
    }
    OptionArgument option(args, i);
    Took took = takeBulkSwitch(option.name(), o);
    if (took == Took::Not) took = takeFileOption(option, o, error);
    if (took == Took::Not) took = takeWindowOption(option, o, error);
    if (took == Took::Failed) return false;
    if (took == Took::Not) {
      error = "unknown option '" + args[i] + "' for bulk work (see --help)";
      return false;
    }
  }
  return checkBulkCombination(o, error);
}

namespace {

// What failed is printed once: the layer that failed may have told it already.
void TellOnce(std::FILE* err, const std::string& text) {
  if (auto* p = dynamic_cast<HeadlessPrompts*>(&prompts())) {
    p->tell(text);
  } else {
    std::fprintf(err, "zerin: %s\n", text.c_str());
  }
}

// A capture into the bulk file, its summary printed (and stored when a store is given).
int CaptureAndReport(DeviceRack& rack, const HeadlessBulkOptions& o, std::FILE* out,
                     std::FILE* err) {
  const ProgramPaths paths = currentProgramPaths();
  HeadlessCaptureOptions c;
  c.file = o.bulkFile;
  if (c.file.empty()) {
    makeFolder(paths.dataFolder);
    c.file = paths.bulkFile();
  }
  c.testLengthSeconds = o.lengthMs < 0 ? -1 : static_cast<int>((o.lengthMs + 999) / 1000);
  c.stopRequested = [] { return StopOnSignal::requested(); };
  c.blocksWritten = [out](long long blocks) {
    if (blocks % 20 == 0) {
      std::fprintf(out, "blocks: %lld\n", blocks);
      std::fflush(out);
    }
  };
  std::fprintf(out, "Bulk capture into %s%s; Ctrl-C stops.\n", c.file.c_str(),
               c.testLengthSeconds >= 0 ? " for the test length" : "");
  const std::string startedAt = StoreTimeText(clock().localNow(), CurrentUtcOffsetSeconds());
  const BulkCaptureSummary s = RunHeadlessCapture(rack, c);
  if (!s.error.empty()) {
    TellOnce(err, s.error);
    return 1;
  }
  std::fprintf(out, "%s\n%s\n%lld block(s)\n", s.totalCountText.c_str(), s.lengthText.c_str(),
               s.blocks);
  // The journal's failure was told when it happened; the run is not whole without it.
  const bool whole = s.journalError.empty();
  if (!o.store.empty() && s.captured) {
    StoreConfig config;
    config.conninfo = o.store;
    makeFolder(paths.stateFolder);
    config.spoolPath = paths.spoolFile();
    config.station = o.station;
    config.programVersion = GetAppVersion();
    StoreSink store(config);
    RunStoreInput::BulkRunSummary bulk;
    bulk.at = startedAt;
    bulk.lengthSeconds = s.lengthMinutes * 60;
    bulk.rate = bulk.lengthSeconds > 0 ? static_cast<double>(s.samples) / bulk.lengthSeconds : 0;
    bulk.blocks = s.blocks;
    bulk.fidelity = "n/a";  // known once the run is analysed
    bulk.fileName = c.file;
    store.bulkRun(bulk);
    if (!ReportStoreClose(store, 10000, out, err)) return 1;
  }
  return s.captured && whole ? 0 : 1;
}

// The analysis view of a bulk file: its buckets into the CSV file, the fidelity printed.
int ViewAndReport(DeviceRack& rack, Acquisition& acq, const HeadlessBulkWindow& window,
                  const HeadlessBulkOptions& o, std::FILE* out, std::FILE* err) {
  HeadlessViewOptions v;
  static_cast<HeadlessBulkWindow&>(v) = window;
  v.bulkFile = o.viewFile;
  v.csvFile = o.csv;
  v.points = o.points;
  std::string error;
  const HeadlessViewResult r = RunHeadlessView(rack, acq, v, error);
  if (!error.empty()) {
    TellOnce(err, error);
    return 1;
  }
  std::fprintf(out, "%s\n%s%s\n%lld bucket(s) of %lld scan(s)%s%s\n", r.view.pointsText.c_str(),
               kFidelityLabel, r.view.fidelityText.c_str(), r.view.buckets, r.view.bucketWidth,
               o.csv.empty() ? "" : " into ", o.csv.c_str());
  return 0;
}

// The export of a window of a bulk file into the CSV file.
int ExportAndReport(DeviceRack& rack, Acquisition& acq, const HeadlessBulkWindow& window,
                    const HeadlessBulkOptions& o, std::FILE* out, std::FILE* err) {
  // An existing data file is continued or started again only when told which.
  if (!o.append && !o.overwrite && std::filesystem::exists(o.csv)) {
    TellOnce(err, "the data file " + o.csv +
                      " exists and is left as it is: give --append to continue it or --overwrite "
                      "to start it again, or name another file");
    return 2;
  }
  HeadlessExportOptions e;
  static_cast<HeadlessBulkWindow&>(e) = window;
  e.bulkFile = o.exportFile;
  e.csvFile = o.csv;
  e.append = o.append;
  std::string error;
  const BulkExportResult r = RunHeadlessExport(rack, acq, e, error);
  if (!error.empty() || !r.error.empty() || !r.written) {
    TellOnce(err, !error.empty() ? error : r.error);
    return 1;
  }
  std::fprintf(out, "Exported %lld row(s), %lld value(s) into %s\n", r.rows, r.values,
               o.csv.c_str());
  return 0;
}

}  // namespace

int RunHeadlessBulk(const HeadlessBulkOptions& o, std::FILE* out, std::FILE* err) {
  int argc = 1;
  char name[] = "zerin";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

  HeadlessPrompts headlessPrompts(err);
  ScopedPrompts usePrompts(headlessPrompts);
  RackOpener opener(o.backend);
  StopOnSignal signal;
  DeviceRack rack;  // closed before the opener takes the bridge away
  // A view or export without a meter named converts with the meter's tables of the capture,
  // kept beside the file: no meter is opened.
  const std::string& file = o.viewFile.empty() ? o.exportFile : o.viewFile;
  const std::optional<int> status =
      o.capture ? OpenHeadlessRack(opener, rack, out, err)
                : OpenRackForBulkFile(opener, o.backend, file, rack, out, err);
  if (status) return *status;

  if (o.capture) return CaptureAndReport(rack, o, out, err);

  ChannelMap map(rack);
  map.Fill();
  Acquisition acq(rack, map);
  HeadlessBulkWindow window;
  window.start = o.start;
  window.interval = o.interval;
  window.rate = o.rate;
  window.channels = o.channels;
  window.relative = o.relative;
  if (!o.viewFile.empty()) return ViewAndReport(rack, acq, window, o, out, err);
  return ExportAndReport(rack, acq, window, o, out, err);
}

}  // namespace zerin
