// Reading a bulk file record by record, front to back, a chunk of records at a time into one
// buffer that is reused, so memory stays flat whatever the length of the run and each chunk is
// still in the processor's cache while its records are worked on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zerin {

// Reads `count` whole records from record `first` on of the open file `fd` into `to`, going on
// after short reads; false with `error` set (the operating system's text, or that the file is
// shorter than it was) when they cannot all be read.
bool ReadBulkRecords(int fd, size_t first, size_t count, uint8_t* to, std::string& error);

class BulkFileReader {
 public:
  BulkFileReader() = default;
  ~BulkFileReader();
  BulkFileReader(const BulkFileReader&) = delete;
  BulkFileReader& operator=(const BulkFileReader&) = delete;

  // Opens `path`; false with `error` set (the operating system's text) when it cannot be.
  bool open(const std::string& path, std::string& error);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Whole records in the file (a trailing part record is not counted).
  size_t records() const { return records_; }
  uint64_t fileSize() const { return size_; }
  // Record i (< records()), valid until the next call; nullptr when it cannot be read (the
  // error is then in lastError()).
  const uint8_t* record(size_t i);
  const std::string& lastError() const { return error_; }

  // Records per chunk; set before the first record().
  size_t chunkRecords = 64;

 private:
  bool load(size_t first);

  int fd_ = -1;
  uint64_t size_ = 0;
  size_t records_ = 0;
  // The chunk in the buffer: records [first_, first_ + count_).
  size_t first_ = 0;
  size_t count_ = 0;
  std::vector<uint8_t> buffer_;
  std::string error_;
};

}  // namespace zerin
