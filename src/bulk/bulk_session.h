// The state of bulk mode that outlives one operation: which bulk file is current, whether the
// last capture has been saved, the run's sample density, the resampler's rate factor and the
// job flags shared by the analysis view and the export.
#pragma once

#include <memory>
#include <string>

#include "bulk/bulk_file.h"

namespace zerin {

struct BulkOverview;

struct BulkSession {
  // The folder of tempbulk.bin (the program's data folder).
  std::string folder = ".";
  // The current bulk file: tempbulk.bin after a capture, the loaded file after a load; empty
  // while there is none.
  std::string bulkFile;
  // False from the end of a capture until it was saved. Loading another file leaves it false:
  // the capture is still only in `capturedFile`, and the next capture would overwrite it.
  bool bulksaved = true;
  // The file the last capture wrote (tempbulk.bin unless told otherwise).
  std::string capturedFile;
  // Sample density of the current file (scans / (minutes x 1000)).
  double bucket = 0;
  // Header of the current file; blocks is the full block count (the header keeps it modulo
  // 65536).
  BulkHeader header;
  long long blocks = 0;
  // The whole run's drawing, made ready by the load of the current file when it had no index
  // yet (bulk_overview.h); none otherwise.
  std::shared_ptr<const BulkOverview> overview;

  // Rate factor upsamp / downsamp of the resampler ("85 Hz": 20 / 20).
  int upsamp = 20;
  int downsamp = 20;

  // Set by "Cancel"; cleared when an update or an export starts.
  bool canceljob = false;
  // An update or an export is in progress (a second one is refused).
  bool jobRunning = false;

  std::string tempBulkPath() const { return folder + "/tempbulk.bin"; }
};

}  // namespace zerin
