// The per-channel min/avg/max table the headless mode prints while it runs (redrawn in place
// on a terminal) and once more in its summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run/acquisition.h"

namespace zerin {

class StatsPrinter {
 public:
  StatsPrinter(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}
  // Prints the table of the measured slots, replacing the previous one on a terminal.
  void print(const Acquisition& acq, const std::vector<int>& tickedSlots,
             const std::string& status);
  // The next print starts a new table instead of overwriting the last one.
  void restart() { printedLines_ = 0; }
  static std::vector<std::string> lines(const Acquisition& acq, const std::vector<int>& tickedSlots,
                                        bool relative);

 private:
  std::FILE* out_;
  bool inPlace_;
  int printedLines_ = 0;
};

}  // namespace zerin
