// Writes records into the store's tables, in order, in one transaction per batch. Samples go in
// with COPY, streamed in pieces, straight into the samples table, in the server's binary form
// (a batch with a sample that form does not take goes in the text form). A batch holding a
// sample the store has already (a spool resumed after a crash) is written again through a
// staging table, skipping those already there, so every sample is kept once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "store/pg.h"
#include "store/store_records.h"

namespace zerin {

class PgWriter {
 public:
  explicit PgWriter(PgConnection& conn) : conn_(conn) {}
  // Once per connection: the staging table.
  bool prepare();
  // False with error() set; nothing of the batch is then kept.
  bool write(std::span<const StoreRecord> records);
  bool write(std::initializer_list<StoreRecord> records) {
    return write(std::span<const StoreRecord>(records.begin(), records.size()));
  }
  const std::string& error() const { return error_; }
  // The SQLSTATE of the failure.
  const std::string& sqlState() const { return sqlState_; }
  // The failure was the server rejecting a record (see PgConnection::rejectedData).
  bool rejectedData() const { return rejected_; }

 private:
  // One attempt at the batch: samples straight into their table or through the staging one.
  bool attempt(std::span<const StoreRecord> records, bool staged);
  bool putSample(const StoreSample& s);
  bool sendPiece();
  bool flushSamples();
  bool put(const StoreRecord& r);
  // The rows of one record other than a sample.
  bool putRow(const StoreRunStart& r);
  bool putRow(const StoreReferences& r);
  bool putRow(const StoreEvent& r);
  bool putRow(const StoreRunEnd& r);
  bool putRow(const StoreBulkRun& r);
  bool putStation(const std::string& station);
  bool putRunMeter(const std::string& run, const StoreMeter& m);
  bool fail();
  // A text as the database can hold it.
  std::string text(const std::string& s) const;
  PgConnection& conn_;
  bool staged_ = false;  // samples go through the staging table
  bool binary_ = true;   // this batch's samples go in the binary form
  bool copying_ = false;
  std::string piece_;  // COPY data not yet handed to the connection
  // Samples of each run in the COPY going on, for the runs' counts.
  std::vector<std::pair<std::string, int64_t>> counts_;
  std::string error_;
  std::string sqlState_;
  bool rejected_ = false;
  bool duplicate_ = false;  // the failure was a sample the store has already
};

}  // namespace zerin
