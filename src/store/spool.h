// The station's spool: records the store could not take yet, kept in a local file in the order
// they came, and forwarded from the front when the server is back. A position file beside it
// says how far forwarding got, so a program that restarts goes on where it stopped; a record
// forwarded twice (the position not yet saved when the program ended) is dropped by the server,
// which knows every record by its run and number.
//
// Not thread-safe: the store's worker thread is its only user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store_records.h"

namespace zerin {

class Spool {
 public:
  // Opens the spool at `path` (created on the first append). A last line left unfinished by a
  // program that ended while writing it is cut off.
  explicit Spool(std::string path);

  bool empty() const { return readPos_ >= size_; }
  // Sample records not yet forwarded.
  int64_t waitingSamples() const { return waitingSamples_; }
  const std::string& path() const { return path_; }

  // Appends the records at the end, on disk when it returns true; with a `note`, after a line
  // "# " + note (a line the reader passes over).
  bool append(const std::vector<StoreRecord>& records, std::string& error,
              const std::string& note = {});

  // Up to `maxRecords` records from the front, without taking them off.
  struct Chunk {
    std::vector<StoreRecord> records;
    int64_t endPos = 0;
    int64_t samples = 0;
  };
  Chunk front(size_t maxRecords);
  // The records of `chunk` reached the server: moves the front past them. The files go away
  // once everything is forwarded.
  void consumed(const Chunk& chunk);

 private:
  void savePosition();
  std::string path_;
  std::string posPath_;
  int64_t size_ = 0;
  int64_t readPos_ = 0;
  int64_t waitingSamples_ = 0;
};

}  // namespace zerin
