// Reading ahead: every record from the first asked for, once and in order, whatever the length
// of the file against the chunks and the ring of buffers, and a file cut short while it is read.
#include "bulk/record_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "bulk/bulk_file.h"

namespace zerin {
namespace {

class RecordPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        (std::filesystem::temp_directory_path() / ("zerin-prefetch-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Records numbered in their first 8 bytes, and a trailing part record.
  std::string writeRecords(size_t records) {
    const std::string path = dir + "/run.bin";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> rec(kBulkRecordBytes, 'x');
    for (size_t r = 0; r < records; ++r) {
      std::memcpy(rec.data(), &r, sizeof r);
      out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
    }
    out.write(rec.data(), 100);
    return path;
  }
  std::string dir;
};

TEST_F(RecordPrefetchTest, EveryRecordOnceInOrder) {
  constexpr size_t chunk = RecordPrefetch::kChunkRecords;
  constexpr size_t ring = chunk * RecordPrefetch::kSlots;
  for (size_t records :
       {size_t{0}, size_t{1}, size_t{2}, chunk, chunk + 1, ring + 1, 3 * ring + chunk / 2}) {
    SCOPED_TRACE(records);
    const std::string path = writeRecords(records);
    RecordPrefetch ahead;
    std::string error;
    ASSERT_TRUE(ahead.start(path, 1, error)) << error;
    EXPECT_EQ(ahead.records(), records);
    size_t expect = 1, at = 0, count = 0;
    while (const uint8_t* p = ahead.next(at, count)) {
      ASSERT_EQ(at, expect);
      for (size_t k = 0; k < count; ++k, ++expect) {
        size_t r = 0;
        std::memcpy(&r, p + k * kBulkRecordBytes, sizeof r);
        ASSERT_EQ(r, expect);
      }
    }
    EXPECT_EQ(expect, std::max<size_t>(records, 1));
    EXPECT_TRUE(ahead.error().empty());
  }
}

TEST_F(RecordPrefetchTest, AFileCutShortEndsWithAnError) {
  const size_t records = 20 * RecordPrefetch::kChunkRecords;
  const std::string path = writeRecords(records);
  RecordPrefetch ahead;
  std::string error;
  ASSERT_TRUE(ahead.start(path, 1, error));
  std::filesystem::resize_file(path, kBulkRecordBytes * 3 * RecordPrefetch::kChunkRecords);
  size_t at = 0, count = 0, seen = 0;
  while (ahead.next(at, count)) seen += count;
  EXPECT_LT(seen, records - 1);
  EXPECT_FALSE(ahead.error().empty());
}

// Work on each chunk is done on whichever thread read it, before the chunk is handed out (twice
// when the caller gave up waiting for the second thread); leaving early (a record found wrong
// on the way) stops the reading ahead.
TEST_F(RecordPrefetchTest, WorkOnEachChunkBeforeItIsHandedOut) {
  const size_t records = 50 * RecordPrefetch::kChunkRecords;
  const std::string path = writeRecords(records);
  std::vector<size_t> firstOf(RecordPrefetch::kSlots + 1);
  // Records 1 .. records - 1, in chunks from record 1 on.
  std::vector<int> worked((records - 1 + RecordPrefetch::kChunkRecords - 1) /
                          RecordPrefetch::kChunkRecords);
  std::mutex mutex;
  const std::thread::id caller = std::this_thread::get_id();
  struct Case {
    size_t leaveAfter;
    bool slowSecondThread;  // the caller gives up waiting for it
  };
  for (const Case& c : {Case{3, false}, Case{records, false}, Case{records, true}}) {
    SCOPED_TRACE(c.slowSecondThread);
    const size_t leaveAfter = c.leaveAfter;
    std::fill(worked.begin(), worked.end(), 0);
    std::atomic<bool> secondThreadBusy{false};
    RecordPrefetch ahead;
    std::string error;
    ASSERT_TRUE(ahead.start(path, 1, error, [&](size_t slot, const uint8_t* p, size_t) {
      if (c.slowSecondThread && std::this_thread::get_id() != caller) {
        secondThreadBusy = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      size_t r = 0;
      std::memcpy(&r, p, sizeof r);
      firstOf[slot] = r;
      std::lock_guard<std::mutex> lock(mutex);
      ++worked[(r - 1) / RecordPrefetch::kChunkRecords];
    }));
    // The second thread holds the first chunk before the caller asks for it.
    for (int wait = 0; c.slowSecondThread && !secondThreadBusy && wait < 20000; ++wait)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    size_t at = 0, count = 0, slot = 0, chunks = 0;
    bool spare = false;
    while (chunks < leaveAfter && ahead.next(at, count, &slot)) {
      ASSERT_EQ(firstOf[slot], at);
      spare = spare || slot == RecordPrefetch::kSlots;
      ++chunks;
    }
    if (c.slowSecondThread) {
      EXPECT_TRUE(spare);
    }
    if (leaveAfter == records) {
      EXPECT_EQ(chunks, worked.size());
      for (int w : worked) EXPECT_GE(w, 1);
    }
  }
}

}  // namespace
}  // namespace zerin
