// The run report: one self-contained HTML file (its pictures embedded as data: URIs) that a
// browser opens without anything beside it: the station, the meters with their serials, the
// references with the time each was taken, the settings of the run; per channel the minimum,
// average, maximum, standard deviation, largest change, events and pass or fail; a plot per
// meter of each channel's change over the run; the list of events.
//
// The plots are drawn by a plotter the program installs (the chart library needs a GUI
// application); without one the report says that it has none.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rack/channel_map.h"
#include "rack/run_journal_feed.h"
#include "run/acquisition.h"
#include "run/run_monitor.h"
#include "storage/run_journal.h"

namespace zerin {

struct ReportChannel {
  int slot = 0;
  double min = 0, avg = 0, max = 0;  // of the recorded values (dBm, or dB in relative mode)
  double stdDev = 0;
  double largestChange = 0;  // dB, NaN when none
  int events = 0;
  bool judged = false;  // limits were set
  bool failed = false;
  std::string why;
};

// One meter's plot: the change over time of its measured channels.
struct ReportPlot {
  std::string title;
  std::vector<int> slotList;
  const ChangeHistory* history = nullptr;
};
// PNG bytes of a plot ("" when it cannot be drawn).
using ReportPlotter = std::function<std::string(const ReportPlot&)>;
void SetReportPlotter(ReportPlotter plotter);
const ReportPlotter& reportPlotter();

struct RunReport {
  std::string title = "Run report";
  std::string station;           // host name
  std::string program;           // name and version
  std::string started, written;  // local times with their zone
  bool relative = false;
  std::vector<std::pair<std::string, std::string>> settings;  // name, value
  std::vector<JournalMeter> meters;
  std::vector<JournalReference> references;
  std::vector<ReportChannel> channels;
  std::vector<std::pair<std::string, std::string>> plots;  // title, PNG bytes
  std::vector<MonitorEvent> events;
  long long eventCount = 0;  // may exceed events.size()
  bool plotter = false;      // plots could be drawn
};

// What a report of the run just taken holds. `run` names the run's kind, period and length.
RunReport GatherReport(const RunMonitor& monitor, const Acquisition& acq, const DeviceRack& rack,
                       const ChannelMap& map, const RunJournalFeed& feed,
                       std::vector<std::pair<std::string, std::string>> run);
// The report as HTML.
std::string ReportHtml(const RunReport& report);
// Writes it to `path` (through a temporary file that replaces it in one step). False, with
// `error`, when it cannot be written.
bool WriteReport(const std::string& path, const RunReport& report, std::string& error);
// The station's name (the host name).
std::string StationName();

}  // namespace zerin
