#include "bulk/bulk_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bulk/bulk_file.h"

namespace zerin {

namespace {
uint64_t pageSize() {
  static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return size;
}
}  // namespace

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
    error = S_ISDIR(st.st_mode) ? "it is a folder" : std::strerror(errno ? errno : EINVAL);
    close();
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  records_ = static_cast<size_t>(size_ / kBulkRecordBytes);
  return true;
}

void BulkFileReader::close() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  records_ = 0;
  begin_ = end_ = 0;
  base_ = nullptr;
  mapFailed_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void BulkFileReader::unmap() {
  if (map_) ::munmap(map_, mapLength_);
  map_ = nullptr;
  mapLength_ = 0;
}

// Makes the window start at the page holding `offset` and span windowBytes (or the rest of the
// file, at least one record).
bool BulkFileReader::load(uint64_t offset) {
  const uint64_t page = pageSize();
  const uint64_t window = (std::max<uint64_t>(windowBytes, 2 * kBulkRecordBytes) / page + 2) * page;
  const uint64_t start = offset / page * page;
  const uint64_t length = std::min<uint64_t>(window, size_ - start);
  unmap();
  base_ = nullptr;
  if (!mapFailed_) {
    void* m = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_,
                     static_cast<off_t>(start));
    if (m != MAP_FAILED) {
      ::madvise(m, length, MADV_SEQUENTIAL);
      map_ = m;
      mapLength_ = length;
      base_ = static_cast<const uint8_t*>(m);
      begin_ = start;
      end_ = start + length;
      return true;
    }
    mapFailed_ = true;  // a file system without mappings: read instead from now on
  }
  buffer_.resize(length);
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd_, buffer_.data() + got, length - got,
                              static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? std::strerror(errno) : "the file is shorter than it was";
      begin_ = end_ = 0;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  base_ = buffer_.data();
  begin_ = start;
  end_ = start + length;
  return true;
}

const uint8_t* BulkFileReader::record(size_t i) {
  if (fd_ < 0 || i >= records_) {
    error_ = "no such record";
    return nullptr;
  }
  const uint64_t from = uint64_t{i} * kBulkRecordBytes;
  const uint64_t to = from + kBulkRecordBytes;
  if (!base_ || from < begin_ || to > end_) {
    if (!load(from)) return nullptr;
  }
  return base_ + (from - begin_);
}

}  // namespace zerin
