// The shared pass: every chunk handed out once and in order with what its work made, whatever
// the number of chunks against the ring of slots; a failed work ends the pass; a chunk the
// second thread is stuck on is done by the caller.
#include "bulk/chunk_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zerin {
namespace {

struct Log {
  std::array<size_t, ChunkPass::kSlots + 1> madeIn{};  // the chunk each slot holds
  std::vector<int> worked;
  std::mutex mutex;
  void work(size_t chunk, size_t slot) {
    madeIn[slot] = chunk;
    std::lock_guard<std::mutex> lock(mutex);
    ++worked[chunk];
  }
};

TEST(ChunkPassTest, EveryChunkOnceInOrderWithWhatItsWorkMade) {
  constexpr size_t ring = ChunkPass::kSlots;
  for (size_t chunks :
       {size_t{0}, size_t{1}, size_t{2}, ring, ring + 1, 3 * ring + 2, size_t{200}}) {
    SCOPED_TRACE(chunks);
    Log log;
    log.worked.assign(chunks, 0);
    ChunkPass pass;
    pass.start(chunks, [&](size_t chunk, size_t slot, ChunkPass::Worker) {
      log.work(chunk, slot);
      return true;
    });
    size_t chunk = 0, slot = 0, expect = 0;
    while (pass.next(chunk, slot)) {
      ASSERT_EQ(chunk, expect++);
      ASSERT_EQ(log.madeIn[slot], chunk);
    }
    EXPECT_EQ(expect, chunks);
    pass.stop();
    // Each chunk's work ran; twice only where the second thread was slower than the caller's
    // patience (a loaded machine, the thread sanitizer) and the caller did it again itself. What
    // the pass handed out is still each chunk once, in order, with its own work's result.
    for (int w : log.worked) {
      EXPECT_GE(w, 1);
      EXPECT_LE(w, 2);
    }
  }
}

TEST(ChunkPassTest, AFailedWorkEndsThePassAtItsChunk) {
  for (size_t failing : {size_t{0}, size_t{7}, size_t{39}}) {
    SCOPED_TRACE(failing);
    ChunkPass pass;
    pass.start(40, [&](size_t chunk, size_t, ChunkPass::Worker) { return chunk != failing; });
    size_t chunk = 0, slot = 0, seen = 0;
    while (pass.next(chunk, slot)) ASSERT_EQ(chunk, seen++);
    EXPECT_EQ(seen, failing);
    EXPECT_FALSE(pass.next(chunk, slot));
  }
}

// The second thread holds each chunk for far longer than the caller's patience: the caller does
// the chunk it waits for itself, into the spare slot, and the second thread's copy is dropped.
TEST(ChunkPassTest, AChunkTheSecondThreadIsStuckOnIsDoneByTheCaller) {
  constexpr size_t chunks = 30;
  Log log;
  log.worked.assign(chunks, 0);
  std::atomic<bool> secondThreadBusy{false};
  ChunkPass pass;
  pass.start(chunks, [&](size_t chunk, size_t slot, ChunkPass::Worker who) {
    if (who == ChunkPass::kSecondThread) {
      secondThreadBusy = true;
      std::this_thread::sleep_for(8 * ChunkPass::kPatience);
    }
    log.work(chunk, slot);
    return true;
  });
  // The second thread holds the first chunk before the caller asks for it.
  for (int wait = 0; !secondThreadBusy && wait < 20000; ++wait)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  size_t chunk = 0, slot = 0, expect = 0;
  bool spare = false;
  while (pass.next(chunk, slot)) {
    ASSERT_EQ(chunk, expect++);
    ASSERT_EQ(log.madeIn[slot], chunk);
    spare = spare || slot == ChunkPass::kSlots;
  }
  EXPECT_EQ(expect, chunks);
  EXPECT_TRUE(spare);
  pass.stop();
  for (int w : log.worked) EXPECT_GE(w, 1);
}

}  // namespace
}  // namespace zerin
