// `zerin --headless --bulk-events FILE`: the transient events of a bulk capture, found as the
// live run finds them (a change beyond --event-db for at least --event-min), from the capture's
// min/max index where it can decide; the events into a CSV file and a summary printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "simulator/backend.h"

namespace zerin {

struct HeadlessBulkEventsOptions {
  BackendOptions backend;
  std::string bulkFile;        // --bulk-events FILE
  std::string out;             // --events OUT (default: FILE.events.csv)
  double thresholdDb = 0.5;    // --event-db
  long long minimumMs = 10;    // --event-min
  bool fromReference = false;  // --change-from reference
  int monitor = -1;            // --monitor CH (channel 1..24 of the first meter)
  std::vector<int> channels;   // --channels (1..24); empty = all
  bool overwrite = false;      // --overwrite: an existing events file is replaced
};

bool IsHeadlessBulkEvents(const std::vector<std::string>& args);
bool ParseHeadlessBulkEventsOptions(const std::vector<std::string>& args,
                                    HeadlessBulkEventsOptions& options, std::string& error);
int RunHeadlessBulkEvents(const HeadlessBulkEventsOptions& options, std::FILE* out, std::FILE* err);

}  // namespace zerin
