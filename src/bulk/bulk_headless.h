// Bulk work without a window, for `zerin --headless`: a capture into a bulk file for a test
// length or until stopped, and the export of a window of a bulk file exactly as "Write to
// File" writes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bulk/bulk_capture.h"
#include "bulk/bulk_export.h"
#include "bulk/bulk_view.h"
#include "rack/channel_history.h"
#include "rack/rack.h"

namespace zerin {

struct HeadlessCaptureOptions {
  std::string file;            // the bulk file; empty = tempbulk.bin in the current folder
  int testLengthSeconds = -1;  // -1: until stopRequested answers true
  // Asked after every pass; true ends the capture after that pass.
  std::function<bool()> stopRequested;
  // Told the number of blocks written after each one.
  std::function<void(long long)> blocksWritten;
};

// Captures with the first meter of `rack`.
BulkCaptureSummary RunHeadlessCapture(DeviceRack& rack, const HeadlessCaptureOptions& options);

// A window of a bulk file as the analysis panel's fields give it.
struct HeadlessBulkWindow {
  std::string bulkFile;         // a bulk file (checked as a load checks it)
  std::string start = "0:0:0";  // H:M:S after the first data record's stamp
  std::string interval;         // H:M:S; empty = the test length in the file's header
  std::string rate = "85 Hz";   // an item of the rate selector
  std::vector<int> channels;    // channel numbers 0..23; empty = all 24
  bool relative = false;
};

struct HeadlessExportOptions : HeadlessBulkWindow {
  std::string csvFile;  // the CSV data file: restarted unless `append`
  bool append = false;
  std::string comment;
};

// Exports with the first meter of `rack`. `error` says what was wrong with the options or the
// file when nothing could be exported.
BulkExportResult RunHeadlessExport(DeviceRack& rack, ChannelHistory& history,
                                   const HeadlessExportOptions& options, std::string& error);

struct HeadlessViewOptions : HeadlessBulkWindow {
  std::string csvFile;   // per bucket: time, and per channel min, max and the midpoint (lines end
                         // with CR LF, like the data files)
  long long points = 0;  // buckets, about (0: about 1000, as the panel draws)
};

struct HeadlessViewResult {
  BulkViewResult view;
  long long rows = 0;  // buckets written to the CSV file
};

// "Update Graph" with the first meter of `rack`, the buckets written to a CSV file. `error`
// says what was wrong with the options or the files when nothing could be drawn.
HeadlessViewResult RunHeadlessView(DeviceRack& rack, ChannelHistory& history,
                                   const HeadlessViewOptions& options, std::string& error);

}  // namespace zerin
