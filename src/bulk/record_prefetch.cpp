#include "bulk/record_prefetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "bulk/bulk_file.h"

namespace zerin {

RecordPrefetch::~RecordPrefetch() { stop(); }

void RecordPrefetch::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t RecordPrefetch::chunkRecords(size_t chunk) const {
  return std::min(kChunkRecords, records_ - first_ - chunk * kChunkRecords);
}

bool RecordPrefetch::start(const std::string& path, size_t first, std::string& error, Work work) {
  stop();
  work_ = std::move(work);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = fd_ < 0 ? std::strerror(errno) : "it is not a file";
    stop();
    return false;
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  records_ = static_cast<size_t>(static_cast<uint64_t>(st.st_size) / kBulkRecordBytes);
  first_ = std::min(first, records_);
  chunks_ = (records_ - first_ + kChunkRecords - 1) / kChunkRecords;
  slots_.assign(kSlots + 1, Slot{});  // the ring and the caller's spare
  for (Slot& s : slots_) s.bytes.resize(kChunkRecords * kBulkRecordBytes);
  claimed_ = taking_ = 0;
  holding_ = holdingSpare_ = stopping_ = false;
  error_.clear();
  // Without a second thread (none to be had) the caller reads every chunk itself.
  if (chunks_ > 1) {
    try {
      reader_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
    }
  }
  return true;
}

std::string RecordPrefetch::readInto(size_t chunk, size_t slot) {
  Slot& s = slots_[slot];
  const size_t bytes = chunkRecords(chunk) * kBulkRecordBytes;
  const uint64_t at = (uint64_t{first_} + chunk * kChunkRecords) * kBulkRecordBytes;
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd_, s.bytes.data() + got, bytes - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "the file is shorter than it was";
    got += static_cast<size_t>(n);
  }
  if (work_) work_(slot, s.bytes.data(), chunkRecords(chunk));
  return {};
}

void RecordPrefetch::readChunk(size_t chunk) {
  Slot& s = slots_[chunk % kSlots];
  const std::string failure = readInto(chunk, chunk % kSlots);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s.failed = !failure.empty();
    if (s.failed && error_.empty()) error_ = failure;
    // A chunk the caller stopped waiting for (and read itself) frees its slot at once.
    s.state = s.abandoned ? State::Empty : State::Ready;
    s.abandoned = false;
  }
  changed_.notify_all();
}

void RecordPrefetch::readAhead() {
  for (;;) {
    size_t chunk = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || claimed_ >= chunks_ || slots_[claimed_ % kSlots].state == State::Empty;
      });
      if (stopping_ || claimed_ >= chunks_) return;
      chunk = claimed_++;
      slots_[chunk % kSlots].state = State::Reading;
    }
    readChunk(chunk);
  }
}

const uint8_t* RecordPrefetch::next(size_t& at, size_t& count, size_t* slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {  // the chunk handed out last is given back
    if (!holdingSpare_) slots_[taking_ % kSlots].state = State::Empty;
    ++taking_;
    holding_ = holdingSpare_ = false;
    changed_.notify_all();
  }
  if (taking_ >= chunks_ || fd_ < 0) return nullptr;
  Slot& s = slots_[taking_ % kSlots];
  // The chunk wanted when it is not begun, else (with work to share) a later one whose slot is
  // free, until the one wanted is ready.
  auto canTake = [&] {
    return claimed_ < chunks_ && slots_[claimed_ % kSlots].state == State::Empty &&
           (claimed_ == taking_ || work_);
  };
  while (s.state != State::Ready) {
    if (canTake()) {
      const size_t chunk = claimed_++;
      slots_[chunk % kSlots].state = State::Reading;
      lock.unlock();
      readChunk(chunk);
      lock.lock();
      continue;
    }
    if (work_ && taking_ == claimed_) {
      // Not begun, but its slot is still busy with a chunk given up on earlier: the spare.
      ++claimed_;
    } else {
      const bool ready =
          changed_.wait_for(lock, kPatience, [&] { return s.state == State::Ready || canTake(); });
      if (ready || !work_ || taking_ >= claimed_ || s.state != State::Reading || s.abandoned)
        continue;
      // The second thread holds the chunk wanted but has not finished it in far longer than a
      // chunk takes (a busy machine gave its processor to another program): rather than wait,
      // the caller reads it into the spare slot, and the second thread's copy is dropped.
      s.abandoned = true;
    }
    lock.unlock();
    const std::string failure = readInto(taking_, kSlots);
    lock.lock();
    if (!failure.empty()) {
      if (error_.empty()) error_ = failure;
      return nullptr;
    }
    holding_ = holdingSpare_ = true;
    at = first_ + taking_ * kChunkRecords;
    count = chunkRecords(taking_);
    if (slot) *slot = kSlots;
    return slots_[kSlots].bytes.data();
  }
  if (s.failed) return nullptr;
  s.state = State::Held;
  holding_ = true;
  at = first_ + taking_ * kChunkRecords;
  count = chunkRecords(taking_);
  if (slot) *slot = taking_ % kSlots;
  return s.bytes.data();
}

}  // namespace zerin
