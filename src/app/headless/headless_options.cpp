#include "app/headless/headless_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace zerin {

OptionArgument::OptionArgument(const std::vector<std::string>& args, size_t& i)
    : args_(args), i_(i), name_(args[i]) {
  if (const size_t eq = name_.find('='); eq != std::string::npos && name_.rfind("--", 0) == 0) {
    value_ = name_.substr(eq + 1);
    name_ = name_.substr(0, eq);
    hasValue_ = true;
  }
}

bool OptionArgument::value(std::string& out, std::string& error) {
  if (!hasValue_) {
    if (i_ + 1 >= args_.size()) {
      error = name_ + " needs a value";
      return false;
    }
    value_ = args_[++i_];
    hasValue_ = true;
  }
  out = value_;
  return true;
}

bool ParseDuration(const std::string& text, int64_t& ms) {
  static const struct {
    const char* suffix;
    int64_t factor;
  } kUnits[] = {{"ms", 1}, {"s", 1000}, {"m", 60'000}, {"h", 3'600'000}, {"", 1}};
  for (const auto& u : kUnits) {
    const std::string suffix = u.suffix;
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string number = text.substr(0, text.size() - suffix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long v = std::strtoll(number.c_str(), nullptr, 10);
    if (v > INT64_MAX / u.factor) return false;
    ms = v * u.factor;
    return true;
  }
  return false;
}

bool ParseChannelList(const std::string& text, std::vector<int>& slots, std::string& error) {
  std::vector<int> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const size_t dash = item.find('-');
    const std::string a = item.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : item.substr(dash + 1);
    const auto whole = [](const std::string& s) {
      return !s.empty() && s.size() < 5 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!whole(a) || !whole(b)) {
      error = "--channels: '" + item + "' is not a channel number or a range like 1-8";
      return false;
    }
    const int from = std::atoi(a.c_str()), to = std::atoi(b.c_str());
    if (from < 1 || to < from || to > 384) {
      error = "--channels: '" + item + "' is outside 1..384 or runs backwards";
      return false;
    }
    for (int g = from; g <= to; ++g) out.push_back(g - 1);
    at = comma + 1;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  slots = out;
  return true;
}

namespace {

// What one of the option groups below made of an argument.
enum class Took { Not, Done, Failed };

// The options without a value.
Took takeSwitch(const std::string& name, HeadlessOptions& options, std::string& error) {
  if (name == "--headless") {
  } else if (name == "--help" || name == "-h") {
    options.help = true;
  } else if (name == "--continuous") {
    options.continuous = true;
  } else if (name == "--relative" || name == "--absolute") {
    const bool relative = name == "--relative";
    if (options.modeGiven && options.relative != relative) {
      error = "--relative and --absolute exclude each other";
      return Took::Failed;
    }
    options.relative = relative;
    options.modeGiven = true;
  } else if (name == "--append") {
    options.append = true;
  } else if (name == "--overwrite") {
    options.overwrite = true;
  } else if (name == "--no-file") {
    options.noFile = true;
  } else if (name == "--stop-on-write-failure") {
    options.stopOnWriteFailure = true;
  } else {
    return Took::Not;
  }
  return Took::Done;
}

// What is measured: the period and length, the channels and the wavelength.
Took takeMeasureOption(OptionArgument& option, HeadlessOptions& options, std::string& error) {
  const std::string& name = option.name();
  std::string value;
  if (name == "--period" || name == "--length") {
    if (!option.value(value, error)) return Took::Failed;
    int64_t ms = 0;
    if (!ParseDuration(value, ms)) {
      error = name + ": '" + value + "' is not a duration like 250ms, 10s, 2m or 1h";
      return Took::Failed;
    }
    (name == "--period" ? options.periodMs : options.lengthMs) = ms;
    (name == "--period" ? options.periodGiven : options.lengthGiven) = true;
  } else if (name == "--channels") {
    if (!option.value(value, error) || !ParseChannelList(value, options.channels, error))
      return Took::Failed;
  } else if (name == "--wavelength") {
    if (!option.value(value, error)) return Took::Failed;
    options.waveLength = std::atoi(value.c_str());
    if (options.waveLength <= 0 || options.waveLength > 65535) {
      error = "--wavelength: '" + value + "' is not a wavelength in nm";
      return Took::Failed;
    }
  } else {
    return Took::Not;
  }
  return Took::Done;
}

// Where the readings go: the data file, its comment, the store and the journal.
Took takeOutputOption(OptionArgument& option, HeadlessOptions& options, std::string& error) {
  const std::string& name = option.name();
  std::string value;
  if (name == "--csv" || name == "--xls") {
    if (!option.value(value, error)) return Took::Failed;
    if (value.empty()) {
      error = name + " needs a file name";
      return Took::Failed;
    }
    (name == "--csv" ? options.csv : options.xls) = value;
  } else if (name == "--comment") {
    if (!option.value(value, error)) return Took::Failed;
    options.comment = value;
  } else if (name == "--store" || name == "--station") {
    if (!option.value(value, error)) return Took::Failed;
    if (value.empty()) {
      error = name + " needs a value";
      return Took::Failed;
    }
    (name == "--store" ? options.store : options.station) = value;
  } else if (name == "--store-close") {
    if (!option.value(value, error)) return Took::Failed;
    if (!ParseDuration(value, options.storeCloseMs) || options.storeCloseMs > INT32_MAX) {
      error = "--store-close: '" + value + "' is not a duration like 10s";
      return Took::Failed;
    }
  } else if (name == "--settings") {
    if (!option.value(value, error)) return Took::Failed;
    if (value.empty()) {
      error = "--settings needs a file name";
      return Took::Failed;
    }
    options.settingsFile = value;
  } else if (name == "--journal") {
    if (!option.value(value, error)) return Took::Failed;
    if (value.empty()) {
      error = "--journal needs a file name";
      return Took::Failed;
    }
    options.journal = value;
  } else {
    return Took::Not;
  }
  return Took::Done;
}

// The watch over the paths: change, monitor channels, limits, events, record interval, and
// the events file and the report.
Took takeMonitorOption(OptionArgument& option, HeadlessOptions& options, std::string& error) {
  const std::string& name = option.name();
  MonitorSettings& m = options.monitor;
  std::string value;
  static const char* const kNames[] = {"--change-from",    "--monitor",   "--limit",
                                       "--channel-limits", "--floor",     "--ceiling",
                                       "--event-db",       "--event-min", "--record-interval",
                                       "--events",         "--report"};
  if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) return Took::Not;
  if (!option.value(value, error)) return Took::Failed;
  const auto bad = [&](const std::string& what) {
    error = name + ": '" + value + "' is not " + what;
    return Took::Failed;
  };
  double level = 0;
  int64_t ms = 0;
  if (name == "--change-from") {
    if (value != "start" && value != "reference") return bad("start or reference");
    m.fromReference = value == "reference";
  } else if (name == "--monitor") {
    if (!ParseMonitorList(value, m, error)) return Took::Failed;
  } else if (name == "--channel-limits") {
    if (!ParseChannelLimits(value, m, error)) return Took::Failed;
  } else if (name == "--limit" || name == "--event-db") {
    if (!ParseLevel(value, level, false) || level < 0) return bad("a size in dB");
    (name == "--limit" ? m.limitDb : m.eventDb) = level;
  } else if (name == "--floor" || name == "--ceiling") {
    if (!ParseLevel(value, level, false)) return bad("a level in dBm");
    (name == "--floor" ? m.floorDbm : m.ceilingDbm) = level;
  } else if (name == "--event-min" || name == "--record-interval") {
    if (!ParseDuration(value, ms) || ms > INT32_MAX) return bad("a duration like 20ms or 1s");
    (name == "--event-min" ? m.eventMinMs : m.recordIntervalMs) = ms;
  } else if (value.empty()) {
    error = name + " needs a file name";
    return Took::Failed;
  } else {
    (name == "--events" ? options.events : options.report) = value;
  }
  options.monitorGiven.insert(name);
  return Took::Done;
}

// The options that exclude each other or overflow once all are read.
bool checkCombination(const HeadlessOptions& options, std::string& error) {
  if (int{!options.csv.empty()} + int{!options.xls.empty()} + int{options.noFile} > 1) {
    error = "choose one of --csv, --xls and --no-file";
    return false;
  }
  if (options.append && options.overwrite) {
    error = "--append and --overwrite exclude each other";
    return false;
  }
  if (options.periodMs > INT32_MAX) {
    error = "--period is too long";
    return false;
  }
  return true;
}

}  // namespace

bool ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& options,
                          std::string& error) {
  error.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (takeBackendOption(args, i, options.backend, error)) {
      if (!error.empty()) return false;
      continue;
    }
    OptionArgument option(args, i);
    Took took = takeSwitch(option.name(), options, error);
    if (took == Took::Not) took = takeMeasureOption(option, options, error);
    if (took == Took::Not) took = takeOutputOption(option, options, error);
    if (took == Took::Not) took = takeMonitorOption(option, options, error);
    if (took == Took::Failed) return false;
    if (took == Took::Not) {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  return checkCombination(options, error);
}

const char* HeadlessHelp() {
  return "usage: zerin --headless [options]\n"
         "Runs a timed or continuous acquisition without a window, prints a per-channel\n"
         "min/avg/max table while it runs and a summary at the end. Ctrl-C (or SIGTERM, as\n"
         "systemctl stop sends it) stops the run like STOP; every sample taken so far is in\n"
         "the data file.\n"
         "\n"
         "  --simulate N             use N simulated meters (default: the serial bridges)\n"
         "  --simulate-faults PLAN   fail an exchange of a simulated meter, e.g.\n"
         "                           'meter=1,exchange=37,kind=cut' (kinds: none, cut,\n"
         "                           wrong-echo, wrong-length, bytes-before, late, gone,\n"
         "                           babble; several plans separated by ';')\n"
         "  --port PATH:DESC:SERIAL  a serial port outside sysfs (repeatable)\n"
         "  --line-rate N            line rate of the serial ports (default 921600)\n"
         "  --period DURATION        sampling period (default 500ms)\n"
         "  --length DURATION        stop after this test length\n"
         "  --continuous             sample back to back, without the period timer\n"
         "  --channels LIST          1-based channel slots, e.g. 1-8,25 (default: all present)\n"
         "  --wavelength NM          measurement wavelength of every meter\n"
         "  --relative               record power relative to references captured at the start\n"
         "  --absolute               record absolute power (the default)\n"
         "  --csv FILE               log to a CSV data file\n"
         "  --xls FILE               log to an XLS workbook (one block per run; a full sheet\n"
         "                           goes on in FILE1.xls, FILE2.xls, ...)\n"
         "                           FILE may hold date and time fields, replaced by the\n"
         "                           local time at which the run starts: %Y year, %m month,\n"
         "                           %d day, %H hour, %M minute, %S second (%% for a percent\n"
         "                           sign), e.g. --csv 'runs/%Y-%m-%d_%H%M%S.csv' (a missing\n"
         "                           folder of such a name is made)\n"
         "  --append                 continue an existing data file: CSV records go on after\n"
         "                           its last line, a workbook gets a new block below its last\n"
         "                           row\n"
         "  --overwrite              start an existing data file again (its content is lost)\n"
         "                           Without --append or --overwrite an existing data file is\n"
         "                           refused and left as it is\n"
         "  --comment TEXT           comment for the column titles (CSV) or the block (XLS)\n"
         "  --no-file                no data file, whatever the settings file says\n"
         "  --stop-on-write-failure  stop the run when the data file or its journal cannot be\n"
         "                           written (a full disk); by default the run goes on, the\n"
         "                           records wait in memory until the file takes them, and\n"
         "                           the failure is told once (settings: [File]\n"
         "                           StopOnWriteFailure=1)\n"
         "  --store URL              also log the run into the fleet store (a PostgreSQL\n"
         "                           connection string or postgresql:// URI; leave the password\n"
         "                           out: it comes from PGPASSWORD, ~/.pgpass (PGPASSFILE) or a\n"
         "                           service file (service=NAME); samples wait in\n"
         "                           ~/.local/state/zerin/store.spool while the server\n"
         "                           cannot take them\n"
         "                           (default: the settings file's [Store] Connection)\n"
         "  --station NAME           this station's name in the store (default: the host name)\n"
         "  --store-close DURATION   at the end, how long the store may take to put what waits\n"
         "                           into the server before it goes into the spool (default 10s)\n"
         "  --journal FILE           the run journal (JSON lines, appended; default: the data\n"
         "                           file's name with .journal added)\n"
         "  --settings FILE          the settings file to read (default\n"
         "                           ~/.config/zerin/zerin.ini)\n"
         "  --help                   this text\n"
         "  --version                the program's version\n"
         "\n"
         "Watching many paths through a long test (the settings file's [Monitor] keys give\n"
         "what these leave open):\n"
         "  --change-from start|reference\n"
         "                           each channel's change from its first value in the run\n"
         "                           (default) or from its reference\n"
         "  --monitor LIST           a monitor channel per meter, e.g. 1:24,2:24 (meter:channel);\n"
         "                           its change is taken off the meter's other channels\n"
         "  --limit DB               a channel fails when its change leaves +-DB\n"
         "  --channel-limits LIST    limits of their own, e.g. 5=0.5,17=1 (channel=dB; 0 = none)\n"
         "  --floor DBM, --ceiling DBM\n"
         "                           a channel fails below or above this absolute power\n"
         "  --event-db DB            a change of at least DB (either way) held for --event-min\n"
         "                           makes a transient event\n"
         "  --event-min DURATION     the shortest event (default 10ms)\n"
         "  --events FILE            the events file (default: the data file's name with\n"
         "                           .events.csv added)\n"
         "  --record-interval DURATION\n"
         "                           one data file row per interval, carrying the interval's\n"
         "                           mean; its least and most go to DATAFILE.minmax.csv; the\n"
         "                           statistics, changes, limits and events see every cycle\n"
         "  --report FILE            a run report (one HTML file) at the end of the run; date\n"
         "                           fields as in a data file's name; an existing FILE is\n"
         "                           refused unless --overwrite\n"
         "\n"
         "Durations: 250ms, 10s, 2m, 1h.\n"
         "\n"
         "Settings: what the options leave open comes from the window's settings file,\n"
         "~/.config/zerin/zerin.ini ($XDG_CONFIG_HOME/zerin/zerin.ini) or the one --settings\n"
         "names, when there is one (a file INI/ElmarApp.ini below the current folder, where\n"
         "earlier versions kept it, is copied there when there is none yet): the period, the\n"
         "test length (when not 0), absolute or relative power, the channels ticked, whether\n"
         "the temperature is measured, and the data file with its kind (CSV or XLS). An option\n"
         "always wins. No question is asked about an existing data file: --append or\n"
         "--overwrite decides, and without either the run is refused (exit status 2).\n"
         "The wavelength is not among the saved settings; the meters keep their own unless\n"
         "--wavelength says otherwise.\n"
         "\n"
         "Bulk work (the first meter samples on its own clock):\n"
         "  --bulk                   capture into the bulk file for --length or until Ctrl-C\n"
         "  --bulk-file FILE         the bulk file (default ~/.local/share/zerin/tempbulk.bin)\n"
         "  --store URL              record the capture's summary in the fleet store\n"
         "  --export-bulk FILE --csv OUT\n"
         "                           write a window of a bulk file as \"Write to File\" does\n"
         "  --bulk-view FILE [--csv OUT] [--points N]\n"
         "                           draw a window of a bulk file as \"Update Graph\" does: per\n"
         "                           bucket the time (s) and each channel's min, max and the\n"
         "                           point drawn; prints the fidelity. About N buckets\n"
         "                           (default: about 1000, as the panel draws)\n"
         "  --start H:M:S            the window's start after the first record (default 0:0:0)\n"
         "  --interval H:M:S         the window's length (default: the whole run)\n"
         "  --rate \"43 Hz\"           a rate of the rate selector (default \"85 Hz\")\n"
         "  --channels LIST          channels 1..24 of the first meter (default: all)\n"
         "  --append                 continue OUT instead of starting it again\n"
         "  --overwrite              start an existing OUT again (without --append or\n"
         "                           --overwrite an existing OUT is refused)\n"
         "  --bulk-events FILE [--events OUT] [--event-db DB] [--event-min DURATION]\n"
         "              [--change-from start|reference] [--monitor CH] [--channels LIST]\n"
         "              [--overwrite]\n"
         "                           the transient events of a bulk capture (default 0.5 dB for\n"
         "                           10ms), found from its min/max index where the index can\n"
         "                           decide; into OUT (default FILE.events.csv), times in\n"
         "                           seconds after the first record; an existing OUT is\n"
         "                           refused unless --overwrite\n"
         "\n"
         "A view, export or search for events opens no meter: it converts with the first\n"
         "meter's tables as the capture kept them beside the file (FILE.meter). With\n"
         "--simulate N or --port it converts with that meter's tables instead, as the window\n"
         "does.\n";
}

}  // namespace zerin
