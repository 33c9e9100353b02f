// `zerin --headless --bulk` (a capture into a bulk file), `--export-bulk` (a window of a bulk
// file written as "Write to File" writes it) and `--bulk-view` (a window drawn as "Update
// Graph" draws it: per bucket the time and each channel's min, max and midpoint).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/backend.h"

namespace zerin {

struct HeadlessBulkOptions {
  BackendOptions backend;
  bool capture = false;         // --bulk
  std::string bulkFile;         // --bulk-file (default tempbulk.bin in the data folder)
  int64_t lengthMs = -1;        // --length
  std::string exportFile;       // --export-bulk FILE
  std::string viewFile;         // --bulk-view FILE
  long long points = 0;         // --points N (0: about 1000, as the panel draws)
  std::string csv;              // --csv OUT
  bool append = false;          // --append
  bool overwrite = false;       // --overwrite
  std::string start = "0:0:0";  // --start H:M:S
  std::string interval;         // --interval H:M:S (default: the whole run)
  std::string rate = "85 Hz";   // --rate "43 Hz"
  std::vector<int> channels;    // --channels, 1-based in the option, channel numbers here
  bool relative = false;
  std::string store;    // --store: the capture's summary also goes into the fleet store
  std::string station;  // --station
};

bool IsHeadlessBulk(const std::vector<std::string>& args);
bool ParseHeadlessBulkOptions(const std::vector<std::string>& args, HeadlessBulkOptions& options,
                              std::string& error);
int RunHeadlessBulk(const HeadlessBulkOptions& options, std::FILE* out, std::FILE* err);

}  // namespace zerin
