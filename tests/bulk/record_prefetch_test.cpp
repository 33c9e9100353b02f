// Reading ahead: every record from the first asked for, once and in order, whatever the length
// of the file against the chunks and the ring of buffers, and a file cut short while it is read.
#include "bulk/record_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

// Leaving early (a record found wrong on the way) stops the reading ahead.
TEST_F(RecordPrefetchTest, LeavingEarlyStops) {
  const std::string path = writeRecords(50 * RecordPrefetch::kChunkRecords);
  RecordPrefetch ahead;
  std::string error;
  ASSERT_TRUE(ahead.start(path, 1, error));
  size_t at = 0, count = 0;
  ASSERT_NE(ahead.next(at, count), nullptr);
}

}  // namespace
}  // namespace zerin
