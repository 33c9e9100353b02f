// Reading a bulk file record by record, front to back, in large windows: the file is mapped a
// window at a time (or read into a buffer where it cannot be mapped), so memory stays flat
// whatever the length of the run and no record is copied on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zerin {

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

  // Bytes per window (a multiple of the page size); set before the first record().
  size_t windowBytes = size_t{16} << 20;

 private:
  bool load(uint64_t offset);
  void unmap();

  int fd_ = -1;
  uint64_t size_ = 0;
  size_t records_ = 0;
  // The window in force: file bytes [begin_, end_).
  uint64_t begin_ = 0;
  uint64_t end_ = 0;
  const uint8_t* base_ = nullptr;
  void* map_ = nullptr;
  size_t mapLength_ = 0;
  bool mapFailed_ = false;
  std::vector<uint8_t> buffer_;
  std::string error_;
};

}  // namespace zerin
