// The "BulkFile" group: saving the current bulk file under a name of the operator's choice, and
// loading a saved bulk file as the current one. A file is loaded only when it has the bulk
// file's form: whole 5001-byte records, a header and at least one data record, a header whose
// block count matches the records (modulo 65536, as it is stored) and time stamps that a time
// of day could have produced.
#pragma once

#include <string>

#include "bulk/bulk_file.h"
#include "bulk/bulk_session.h"
#include "seams/prompts.h"

namespace zerin {

// The save dialog shared with the data file choice (with the BIN entry chosen) and the open
// dialog of "Load BulkFile :".
FileDialog BulkSaveDialog();
FileDialog BulkOpenDialog();

// Whether `path` holds a bulk file; `reason` says why not. `blocks` is the full block count.
// With `overview`: the whole run's drawing when the check had to read the file (no index).
bool CheckBulkFile(const std::string& path, BulkHeader& header, long long& blocks,
                   std::string& reason, BulkOverview* overview = nullptr);

struct BulkSaveResult {
  std::string name;    // edSaveBulk (empty: the dialog was cancelled)
  bool saved = false;  // the copy is complete; bulksaved is then true
  std::string error;   // shown to the operator
};

struct BulkLoadResult {
  std::string name;  // edLoadBulk (empty: cancelled, or no such file)
  bool loaded = false;
  std::string error;  // the file was refused (shown to the operator)
  BulkHeader header;  // h, m, s go to the interval fields edIntH, edIntM, edIntS
  long long blocks = 0;
  std::string countText;       // lbCount
  std::string totalCountText;  // lbltotalcount: "Count : " and the number of samples
  std::string lengthText;      // lbltotalt: "Test Length : " and h:m:s
  double bucket = 0;
};

// Files kept beside a bulk file under its name plus a suffix ("tempbulk.bin.journal"); Save
// copies them along.
inline constexpr const char* kBulkCompanionSuffixes[] = {".journal"};

// Copies `from` to `to` through a temporary file beside `to` that replaces it only once the
// copy is complete. Empty, or the reason it failed.
std::string CopyFileWhole(const std::string& from, const std::string& to);
// Copies every companion of bulk file `from` that exists to the same suffix of `to`. Empty, or
// the first failure.
std::string CopyBulkCompanions(const std::string& from, const std::string& to);

// Copies the bulk file to `name` with its companions, replacing a file of that name only once
// the copy is complete: an unsaved capture when there is one (even after another file was
// loaded), otherwise the current bulk file.
BulkSaveResult SaveBulkFile(BulkSession& session, const std::string& name);
// Makes `name` the current bulk file when it is one.
BulkLoadResult LoadBulkFile(BulkSession& session, const std::string& name);

// The buttons: the dialog through the prompts seam, then the save or load.
BulkSaveResult SaveBulkClick(BulkSession& session);
BulkLoadResult LoadBulkClick(BulkSession& session);

}  // namespace zerin
