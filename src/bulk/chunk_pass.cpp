#include "bulk/chunk_pass.h"

#include <system_error>
#include <utility>

namespace zerin {

ChunkPass::~ChunkPass() { stop(); }

void ChunkPass::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ChunkPass::start(size_t chunks, Work work) {
  stop();
  work_ = std::move(work);
  chunks_ = chunks;
  slots_.assign(kSlots + 1, Slot{});  // the ring and the caller's spare
  claimed_ = taking_ = 0;
  holding_ = holdingSpare_ = failed_ = stopping_ = threadWaits_ = false;
  if (chunks_ > 1) {
    try {
      thread_ = std::thread([this] { secondThread(); });
    } catch (const std::system_error&) {
    }
  }
}

// Chunk `chunk` into its slot of the ring (claimed, outside the lock).
void ChunkPass::workOn(size_t chunk, Worker worker) {
  const bool ok = work_(chunk, chunk % kSlots, worker);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[chunk % kSlots];
    s.failed = !ok;
    // A chunk the caller stopped waiting for (and did itself) frees its slot at once.
    s.state = s.abandoned ? State::Empty : State::Ready;
    s.abandoned = false;
  }
  if (worker == kSecondThread) changed_.notify_all();  // the caller may wait for it
}

void ChunkPass::secondThread() {
  for (;;) {
    size_t chunk = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      threadWaits_ = true;
      changed_.wait(lock, [&] {
        return stopping_ || failed_ || claimed_ >= chunks_ ||
               slots_[claimed_ % kSlots].state == State::Empty;
      });
      threadWaits_ = false;
      if (stopping_ || failed_ || claimed_ >= chunks_) return;
      chunk = claimed_++;
      slots_[chunk % kSlots].state = State::Working;
    }
    workOn(chunk, kSecondThread);
  }
}

bool ChunkPass::next(size_t& chunk, size_t& slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {  // the chunk handed out last is given back
    if (!holdingSpare_) slots_[taking_ % kSlots].state = State::Empty;
    ++taking_;
    holding_ = holdingSpare_ = false;
    if (threadWaits_) changed_.notify_all();
  }
  if (taking_ >= chunks_ || failed_) return false;
  Slot& s = slots_[taking_ % kSlots];
  // The chunk wanted when it is not begun, else a later one whose slot is free, until the one
  // wanted is ready.
  auto canTake = [&] {
    return claimed_ < chunks_ && slots_[claimed_ % kSlots].state == State::Empty;
  };
  while (s.state != State::Ready) {
    if (canTake()) {
      const size_t c = claimed_++;
      slots_[c % kSlots].state = State::Working;
      lock.unlock();
      workOn(c, kCaller);
      lock.lock();
      continue;
    }
    if (taking_ == claimed_) {
      // Not begun, but its slot is still busy with a chunk given up on earlier: the spare.
      ++claimed_;
    } else {
      const bool ready =
          changed_.wait_for(lock, kPatience, [&] { return s.state == State::Ready || canTake(); });
      if (ready || taking_ >= claimed_ || s.state != State::Working || s.abandoned) continue;
      // The second thread holds the chunk wanted but has not finished it in far longer than a
      // chunk takes: rather than wait, the caller does it into the spare slot.
      s.abandoned = true;
    }
    lock.unlock();
    const bool ok = work_(taking_, kSlots, kCaller);
    lock.lock();
    if (!ok) {
      failed_ = true;
      changed_.notify_all();
      return false;
    }
    holding_ = holdingSpare_ = true;
    chunk = taking_;
    slot = kSlots;
    return true;
  }
  if (s.failed) {
    failed_ = true;
    changed_.notify_all();
    return false;
  }
  s.state = State::Held;
  holding_ = true;
  chunk = taking_;
  slot = taking_ % kSlots;
  return true;
}

}  // namespace zerin
