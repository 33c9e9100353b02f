#include "app/headless/monitor_printer.h"

#include <cmath>
#include <cstdio>

namespace zerin {

std::vector<std::string> MonitorLines(const RunMonitor& monitor,
                                      const std::vector<int>& tickedSlots) {
  std::vector<std::string> out;
  char text[200];
  std::snprintf(text, sizeof text, "%-8s %10s %10s %10s %10s %7s  %s", "channel", "change dB",
                "least dB", "most dB", "std dev", "events", "verdict");
  out.push_back(text);
  const auto dB = [](double v) { return std::isnan(v) ? std::string("-") : FixedText(v, 3); };
  for (int g : tickedSlots) {
    const ChannelChange& c = monitor.change(g);
    const ChannelVerdict& v = monitor.verdict(g);
    const std::string verdict = !monitor.judging() ? "-" : v.failed ? "FAIL: " + v.why : "pass";
    std::snprintf(text, sizeof text, "CH%-6d %10s %10s %10s %10s %7d  %s", g + 1, dB(c.now).c_str(),
                  dB(c.least).c_str(), dB(c.most).c_str(), FixedText(c.stdDev(), 4).c_str(),
                  monitor.eventsOf(g), verdict.c_str());
    out.push_back(text);
  }
  if (monitor.judging())
    out.push_back("Limits: " + std::to_string(monitor.failedCount()) + " of " +
                  std::to_string(tickedSlots.size()) + " channel(s) failed");
  if (monitor.settings().eventDb > 0)
    out.push_back("Events: " + std::to_string(monitor.eventCount()) +
                  (monitor.eventsPath().empty() ? "" : " (" + monitor.eventsPath() + ")"));
  return out;
}

}  // namespace zerin
