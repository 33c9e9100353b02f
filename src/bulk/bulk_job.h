// The frame every update of the analysis view and every export runs in: the re-entry guard, the
// job hooks around it, the current bulk file opened for reading, progress and message pumping
// while records are read.
#pragma once

#include <string>

#include "bulk/bulk_reader.h"
#include "bulk/bulk_session.h"
#include "bulk/bulk_sinks.h"

namespace zerin {

// Messages pumped (and progress shown) once per this many records, so that "Cancel" and the
// window stay responsive without paying for a pump per 5 kB record.
inline constexpr size_t kPumpEveryRecords = 64;

class BulkJob {
 public:
  // Refused (ok() false, nothing touched) while another job runs.
  BulkJob(BulkSession& session, BulkJobHooks* hooks);
  ~BulkJob();
  BulkJob(const BulkJob&) = delete;
  BulkJob& operator=(const BulkJob&) = delete;

  bool ok() const { return owns_; }
  // Opens the current bulk file; it must hold a data record. On failure the operator is told
  // and `error` holds the text.
  bool openFile(BulkFileReader& reader, std::string& error);
  // Progress of `done` within `whole` (0..100), and a message pump, every kPumpEveryRecords
  // records (record numbers counted by the caller).
  void step(size_t recordNumber, double done, double whole);

 private:
  BulkSession& session_;
  BulkJobHooks* hooks_;
  bool owns_ = false;
  int lastProgress_ = -1;
};

// The message shown when the bulk file cannot be read.
std::string BulkReadErrorText(const std::string& file, const std::string& reason);

}  // namespace zerin
