// Transient events over a bulk capture: the live run's detection (each channel's change from
// its first valid reading or from its reference, optionally less the monitor channel's change,
// beyond a threshold for at least a minimum time) run over the samples of a bulk file. The
// min/max index decides where it can: a node of the index whose every channel stays within the
// threshold (the bounds of its readings, converted with the first meter, say so) is passed over
// without reading its records; only the blocks where a channel may be beyond it are read and
// taken sample by sample. Without a usable index every block is read.
//
// Times are on the capture's own clock: milliseconds after the first data record's stamp, the
// samples evenly spread between the first and the last record's stamps.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "instruments/usbopm.h"
#include "rack/transient_detector.h"

namespace zerin {

struct BulkTransientOptions {
  std::vector<int> channels;  // channel numbers 0..23 of the first meter, ascending
  double thresholdDb = 0.5;
  double minimumMs = 10;
  bool fromReference = false;           // else the change from the channel's first valid reading
  int monitor = -1;                     // channel number of the monitor path; -1 = none
  std::array<double, 24> references{};  // dBm, with fromReference
};

struct BulkTransientResult {
  std::vector<TransientEvent> events;  // slot = channel number; times in ms after the start
  double startSeconds = 0;             // the first data record's stamp (seconds of its day)
  long long blocks = 0;                // data blocks of the file
  long long blocksRead = 0;            // ... read sample by sample
  bool indexUsed = false;
  std::string error;  // the file could not be read; events found up to there are kept
};

BulkTransientResult FindBulkTransients(const std::string& bulkPath, TUSBOPM& meter,
                                       const BulkTransientOptions& options);

}  // namespace zerin
