#include "app/headless/stats_printer.h"

#include <cmath>

namespace zerin {

std::vector<std::string> StatsPrinter::lines(const Acquisition& acq,
                                             const std::vector<int>& tickedSlots, bool relative) {
  std::vector<std::string> out;
  char text[160];
  std::snprintf(text, sizeof text, "%-8s %10s %10s %10s %8s", "channel",
                relative ? "min dB" : "min dBm", relative ? "avg dB" : "avg dBm",
                relative ? "max dB" : "max dBm", "invalid");
  out.push_back(text);
  for (int g : tickedSlots) {
    const TStatRecord& s = acq.stats[g];
    std::snprintf(text, sizeof text, "CH%-6d %10.3f %10.3f %10.3f %8d", g + 1, s.min, s.ave, s.max,
                  acq.stats[g % 24].nanCount);
    out.push_back(text);
  }
  return out;
}

void StatsPrinter::print(const Acquisition& acq, const std::vector<int>& tickedSlots,
                         const std::string& status) {
  std::vector<std::string> rows = lines(acq, tickedSlots, acq.options.relative);
  rows.push_back(status);
  if (inPlace_ && printedLines_ > 0) std::fprintf(out_, "\033[%dA", printedLines_);
  for (const auto& r : rows) std::fprintf(out_, "%s%s\n", inPlace_ ? "\033[2K" : "", r.c_str());
  printedLines_ = static_cast<int>(rows.size());
  std::fflush(out_);
}

}  // namespace zerin
