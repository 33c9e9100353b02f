// Reading a bulk file's records front to back with the reading done ahead on a second thread:
// while the caller works on one chunk of records, the next chunks are being copied in, so a
// pass over the whole file costs about the longer of the two and not their sum. A chunk the
// second thread has not begun by the time it is wanted is read by the caller itself; with work
// to do on each chunk, the caller that would wait takes on a later chunk instead, and reads the
// wanted one itself when the second thread has been stuck on it (a busy machine gave away its
// processor). A busy machine so costs at most the overlap.
// A few chunks in a ring of buffers: memory stays flat whatever the length of the run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zerin {

class RecordPrefetch {
 public:
  RecordPrefetch() = default;
  ~RecordPrefetch();
  RecordPrefetch(const RecordPrefetch&) = delete;
  RecordPrefetch& operator=(const RecordPrefetch&) = delete;

  // What is done with each chunk as soon as it is read, on whichever thread read it: `slot`
  // (0 .. kSlots) is where next() hands it out.
  using Work = std::function<void(size_t slot, const uint8_t* records, size_t count)>;

  // Starts reading records `first` .. the last whole record of `path`; false with `error` set
  // when the file cannot be opened. With `work`, the caller's own waits for a chunk are spent
  // reading and working on a later one.
  bool start(const std::string& path, size_t first, std::string& error, Work work = nullptr);
  // Whole records in the file.
  size_t records() const { return records_; }
  // The next chunk in order: `count` records from record `at` on, valid until the next call;
  // nullptr after the last chunk, or when a read failed (`error()` then says why).
  const uint8_t* next(size_t& at, size_t& count, size_t* slot = nullptr);
  const std::string& error() const { return error_; }

  static constexpr size_t kChunkRecords = 96;
  static constexpr size_t kSlots = 4;  // the ring; with work, one more for the caller alone
  // How long the caller waits for a chunk the second thread has begun, before reading it itself.
  static constexpr std::chrono::microseconds kPatience{500};

 private:
  enum class State { Empty, Reading, Ready, Held };
  struct Slot {
    std::vector<uint8_t> bytes;
    State state = State::Empty;
    bool failed = false;
    bool abandoned = false;  // being read, but the caller read it itself
  };

  void readAhead();
  // Reads chunk `chunk` into its slot (claimed by the caller, outside the lock).
  void readChunk(size_t chunk);
  // Reads chunk `chunk` into slot `slot` and does the work on it; the failure's text, if any.
  std::string readInto(size_t chunk, size_t slot);
  void stop();
  size_t chunkRecords(size_t chunk) const;

  int fd_ = -1;
  size_t records_ = 0;
  size_t first_ = 0;
  size_t chunks_ = 0;
  std::vector<Slot> slots_;
  size_t claimed_ = 0;  // chunks claimed for reading so far (in order)
  size_t taking_ = 0;   // the chunk the caller gets next
  bool holding_ = false;
  bool holdingSpare_ = false;  // ... and holds it in the spare slot
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread reader_;
  std::string error_;
  Work work_;
};

}  // namespace zerin
