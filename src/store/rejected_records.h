// The file of records the server refused (the spool's name with ".rejected"): the spool's line
// form, each batch after a line "# " with the server's word on it. Shown and sent again by
// `zerin-store` once the cause is mended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/pg.h"
#include "store/store_records.h"

namespace zerin {

struct RejectedFile {
  std::vector<std::string> notes;  // the server's words, in the order of the file
  std::vector<StoreRecord> records;
  int64_t unreadable = 0;  // lines that are neither (a damaged file)
};

// Reads the whole file; false with `error` set when it cannot be opened.
bool ReadRejected(const std::string& path, RejectedFile& file, std::string& error);
// The same from the file's bytes.
RejectedFile ParseRejected(const std::string& bytes);

struct ReplayResult {
  int64_t stored = 0;   // records the store took now (or held already)
  int64_t samples = 0;  // of them, samples
  int64_t refused = 0;  // records refused again, kept in the file
  std::string refusal;  // the server's word on the last of those
};

// Sends the file's records to the store (bringing its tables up to date first); those refused
// again are written back to the file, which goes away when none is left. False with `error`
// set when the store cannot be reached or the file not read or written; the file is then as it
// was.
bool ReplayRejected(PgConnection& conn, const std::string& path, ReplayResult& result,
                    std::string& error);

}  // namespace zerin
