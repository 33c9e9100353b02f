// A pass over a job cut into chunks 0 .. n-1, shared by the caller and a second thread: whichever
// of the two is free takes the next chunk and works on it, and the caller gets the chunks back in
// order, each in the slot (0 .. kSlots) where its work left what it made. At most kSlots chunks
// are worked on ahead of the one the caller waits for, so memory stays flat however long the
// job. A chunk the second thread has held for far longer than a chunk takes (a busy machine gave
// its processor away) is done again by the caller, into the spare slot kSlots; the second
// thread's copy is then dropped. Without a second thread (none to be had) the caller does all.
//
// The index build works so on a bulk file: a chunk is 1024 records, read a few at a time by the
// thread that works on them, which also writes their part of the index. A handful of chunks per
// second thread's wake-up keeps the threads' hand-overs rare.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zerin {

class ChunkPass {
 public:
  ChunkPass() = default;
  ~ChunkPass();
  ChunkPass(const ChunkPass&) = delete;
  ChunkPass& operator=(const ChunkPass&) = delete;

  static constexpr size_t kSlots = 4;  // and a spare one, the caller's alone
  // How long the caller waits for a chunk the second thread holds before doing it itself.
  static constexpr std::chrono::milliseconds kPatience{3};
  enum Worker { kCaller = 0, kSecondThread = 1 };

  // The work on chunk `chunk`, into slot `slot`, by `worker` (two may work on the same chunk at
  // once, into different slots, when the caller gave up waiting). False: it failed, and the
  // pass ends there.
  using Work = std::function<bool(size_t chunk, size_t slot, Worker worker)>;

  void start(size_t chunks, Work work);
  // The next chunk in order, done, and the slot that holds it (valid until the next call);
  // false after the last chunk or once a work failed.
  bool next(size_t& chunk, size_t& slot);
  // Waits for the second thread to finish what it holds and lets it go.
  void stop();

 private:
  enum class State { Empty, Working, Ready, Held };
  struct Slot {
    State state = State::Empty;
    bool failed = false;
    bool abandoned = false;  // being worked on, but the caller did the chunk itself
  };
  void secondThread();
  void workOn(size_t chunk, Worker worker);

  size_t chunks_ = 0;
  std::vector<Slot> slots_;
  size_t claimed_ = 0;  // chunks claimed for work so far (in order)
  size_t taking_ = 0;   // the chunk the caller gets next
  bool holding_ = false;
  bool holdingSpare_ = false;  // ... and holds it in the spare slot
  bool failed_ = false;
  bool stopping_ = false;
  bool threadWaits_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  Work work_;
};

}  // namespace zerin
