// Writes records into the store's tables, in order, in one transaction per batch. Samples go in
// with COPY through a staging table, then into the samples table skipping those already there,
// so a batch sent twice (a spool resumed after a crash) leaves every sample once.
#pragma once

#include <string>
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
  bool write(const std::vector<StoreRecord>& records);
  const std::string& error() const { return error_; }
  // The failure was the server rejecting a record (see PgConnection::rejectedData).
  bool rejectedData() const { return rejected_; }

 private:
  bool flushSamples();
  bool put(const StoreRecord& r);
  bool fail();
  PgConnection& conn_;
  std::string copyData_;
  std::string error_;
  bool rejected_ = false;
};

}  // namespace zerin
