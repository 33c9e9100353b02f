#include "bulk/bulk_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bulk/bulk_file.h"

namespace zerin {

bool ReadBulkRecords(int fd, size_t first, size_t count, uint8_t* to, std::string& error) {
  const size_t bytes = count * kBulkRecordBytes;
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd, to + got, bytes - got,
                              static_cast<off_t>(uint64_t{first} * kBulkRecordBytes + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file is shorter than it was";
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

BulkFileReader::~BulkFileReader() { close(); }

bool BulkFileReader::open(const std::string& path, std::string& error) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file";
    close();
    return false;
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = static_cast<uint64_t>(st.st_size);
  records_ = static_cast<size_t>(size_ / kBulkRecordBytes);
  return true;
}

void BulkFileReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  records_ = 0;
  first_ = count_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

// Reads the chunk of records that starts at `first`.
bool BulkFileReader::load(size_t first) {
  const size_t count = std::min(std::max<size_t>(chunkRecords, 1), records_ - first);
  const size_t bytes = count * kBulkRecordBytes;
  buffer_.resize(std::max(buffer_.size(), bytes));
  count_ = 0;
  if (!ReadBulkRecords(fd_, first, count, buffer_.data(), error_)) return false;
  first_ = first;
  count_ = count;
  return true;
}

const uint8_t* BulkFileReader::record(size_t i) {
  if (fd_ < 0 || i >= records_) {
    error_ = "no such record";
    return nullptr;
  }
  if (i < first_ || i >= first_ + count_) {
    if (!load(i)) return nullptr;
  }
  return buffer_.data() + (i - first_) * kBulkRecordBytes;
}

}  // namespace zerin
