// "Write to File": the window of the analysis panel exported to the CSV data file. After the
// data file's own preparation (continued, or restarted with its title line) come three header
// lines (comment and first stamp; "Reference", wavelength and the ticked channels' references;
// "Time", "Wavelength", "CH<n>"...) and one row per scan, or per resampler output at a reduced
// rate: the time since the first exported scan ("%.3f"), the wavelength ("%d") and the value of
// each ticked channel (general number text). Rows are written through one buffered stream;
// a write failure stops the export and is reported.
#pragma once

#include <array>
#include <string>

#include "bulk/bulk_session.h"
#include "bulk/bulk_sinks.h"
#include "bulk/bulk_window.h"
#include "rack/channel_history.h"
#include "rack/rack.h"
#include "storage/files.h"

namespace zerin {

inline constexpr const char* kSelectFilePathText = "Please Select File Path First";

struct BulkExportRequest {
  bool csvSelected = true;        // the CSV kind is selected on the "Data File" sheet
  std::string fileName;           // edFileName
  bool append = false;            // cbCSVAppend: continue the file instead of restarting it
  std::string comment;            // edFileComment
  BulkWindow window;              // the panel's start and interval fields
  std::array<bool, 24> ticked{};  // entries 0..23 of the channel list
  bool relative = false;          // "Measure Relative Power"
};

struct BulkExportResult {
  bool ran = false;      // false: another job was running; nothing happened
  bool written = false;  // the header lines (and the rows) reached the file
  bool cancelled = false;
  long long rows = 0;
  long long values = 0;  // channel values written
  std::string error;     // shown to the operator already
};

class BulkExport {
 public:
  BulkExport(DeviceRack& rack, ChannelHistory& history, BulkSession& session, TFiles& csvFile)
      : rack_(rack), history_(history), session_(session), csvFile_(csvFile) {}

  BulkJobHooks* hooks = nullptr;

  // bBulkToFileClick.
  BulkExportResult WriteToFile(const BulkExportRequest& request);

 private:
  bool startDataFile(const BulkExportRequest& request, BulkExportResult& result);
  DeviceRack& rack_;
  ChannelHistory& history_;
  BulkSession& session_;
  TFiles& csvFile_;
};

}  // namespace zerin
