// Writes batches of records and sets aside those the server refuses outright, so that one bad
// record never holds back those behind it: of a refused batch the halves are tried in turn,
// down to single records. A run whose start the server refused (or that the store does not
// hold) is remembered, and the rest of its records go aside without being sent, so that a
// refused run costs a few attempts, not one failure per sample.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "store/pg_writer.h"
#include "store/store_records.h"

namespace zerin {

// The run a record belongs to.
const std::string& RunOf(const StoreRecord& r);

class AsideWriter {
 public:
  AsideWriter(PgConnection& conn, PgWriter& writer) : conn_(conn), writer_(writer) {}
  // Writes `records`, adding those refused to `aside`. False when the connection failed (or
  // stopped answering) instead; what was set aside in this call is then to be sent again.
  bool write(std::span<const StoreRecord> records, std::vector<StoreRecord>& aside);
  // The server's word on the last record it refused.
  const std::string& lastRefusal() const { return lastRefusal_; }

 private:
  bool refusedRun(const StoreRecord& r) const { return refusedRuns_.count(RunOf(r)) != 0; }
  PgConnection& conn_;
  PgWriter& writer_;
  std::set<std::string> refusedRuns_;
  std::string lastRefusal_;
};

// Appends `records` to the file of set-aside records at `path` (the spool's line form), after a
// line "# " + `why`. False with `error` set when the file cannot be written.
bool AppendRejected(const std::string& path, const std::vector<StoreRecord>& records,
                    const std::string& why, std::string& error);

}  // namespace zerin
