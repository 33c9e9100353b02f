// What the headless mode prints of the watch over the paths at the end of a run: each
// channel's change (now, least, most), its events and its verdict, and a line per event count.
#pragma once

#include <string>
#include <vector>

#include "run/run_monitor.h"

namespace zerin {

std::vector<std::string> MonitorLines(const RunMonitor& monitor,
                                      const std::vector<int>& tickedSlots);

}  // namespace zerin
