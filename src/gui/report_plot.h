// The run report's plot of one meter: each measured channel's change over the run, drawn with
// the graph's chart library and palette into a PNG picture. Needs a GUI application (the
// offscreen platform will do).
#pragma once

#include <string>

#include "run/run_report.h"

namespace zerin {

// PNG bytes; "" when the plot has nothing to draw.
std::string DrawChangePlot(const ReportPlot& plot);

}  // namespace zerin
