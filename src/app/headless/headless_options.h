// Options of `zerin --headless`: a timed or continuous acquisition without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/monitor_settings.h"
#include "simulator/backend.h"
#include "storage/program_paths.h"

namespace zerin {

struct HeadlessOptions {
  BackendOptions backend;
  int64_t periodMs = 500;
  int64_t lengthMs = -1;  // test length; -1 = none (continuous runs until Ctrl-C)
  bool continuous = false;
  std::vector<int> channels;  // 0-based slots; empty = every present channel
  int waveLength = 0;         // nm; 0 = keep the meters' own
  bool relative = false;
  std::string csv;
  std::string xls;                  // log to an XLS workbook instead
  bool append = false;              // continue an existing data file rather than starting it again
  bool overwrite = false;           // start an existing data file again (its content is lost)
  bool noFile = false;              // no data file, whatever the settings say
  bool stopOnWriteFailure = false;  // stop the run when the data file cannot be written
  std::string comment;              // the comment of the data file's column titles or block
  std::string store;                // the fleet store's connection string; empty = none
  std::string station;              // the station's name in the store; empty = the host name
  int64_t storeCloseMs = 10000;     // at the end, how long the store may take before it spools
  std::string journal;              // the run journal; empty: beside the data file, if there is one
  // The watch over the paths: change, monitors, limits, events, record interval. Only the
  // values named in `monitorGiven` (by option name) override the settings file.
  MonitorSettings monitor;
  std::set<std::string> monitorGiven;
  std::string events;  // the events file; empty: beside the data file, if there is one
  std::string report;  // the run report (HTML) written at the end; empty = none
  bool help = false;
  // Which of the values above the command line gave; the settings file fills the others.
  bool periodGiven = false;
  bool lengthGiven = false;
  bool modeGiven = false;    // --relative or --absolute
  std::string settingsFile;  // --settings: the settings file; empty = the standard one
  // Where the settings file and working files are; unset = the standard places for the current
  // folder and --settings (program_paths.h).
  std::optional<ProgramPaths> paths;
};

// One option of the command line: "--name=value", or "--name" with its value (when it takes
// one) in the next argument.
class OptionArgument {
 public:
  OptionArgument(const std::vector<std::string>& args, size_t& i);
  const std::string& name() const { return name_; }
  // The option's value; false with `error` set when there is none.
  bool value(std::string& out, std::string& error);

 private:
  const std::vector<std::string>& args_;
  size_t& i_;
  std::string name_, value_;
  bool hasValue_ = false;
};

// "250ms", "10s", "2m", "1h" (a plain number is milliseconds).
bool ParseDuration(const std::string& text, int64_t& ms);
// "1-8,25": 1-based slots, returned 0-based, ascending, without repeats.
bool ParseChannelList(const std::string& text, std::vector<int>& slots, std::string& error);
// Parses everything after the program name (`--headless` itself is accepted and ignored).
bool ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& options,
                          std::string& error);
const char* HeadlessHelp();

}  // namespace zerin
