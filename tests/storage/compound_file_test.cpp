// The compound document around the workbook stream: every sector accounted for once, the FAT
// listed by the header and the DIFAT, the stream's chain whole.
#include "storage/compound_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace zerin {
namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDif = 0xFFFFFFFC;

TEST(CompoundFile, EverySectorAccountedFor) {
  struct Case {
    uint64_t streamSize;
    uint32_t fatSectors, difatSectors;
  };
  // 109 FAT sectors cover 13952 sectors; beyond that the DIFAT takes over.
  const Case cases[] = {
      {4096, 1, 0},          {4097, 1, 0},
      {126 * 512, 1, 0},     {127 * 512, 2, 0},  // 127 stream sectors + directory + FAT > 128
      {13842 * 512, 109, 0}, {13843 * 512, 110, 1},
      {30'000'000, 462, 3},  {300'000'000, 4614, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.streamSize);
    const CompoundFileLayout L = LayoutCompoundFile(c.streamSize, u"Workbook");
    EXPECT_EQ(L.fatSectors, c.fatSectors);
    EXPECT_EQ(L.difatSectors, c.difatSectors);
    ASSERT_EQ(L.header.size(), 512u);
    EXPECT_EQ((c.streamSize + L.streamPadding) % 512, 0u);
    const uint64_t sectors = (c.streamSize + L.streamPadding) / 512 + L.tail.size() / 512;
    EXPECT_EQ(Get32(L.header, 44), L.fatSectors);
    EXPECT_EQ(Get32(L.header, 72), L.difatSectors);

    // Sectors past the stream lie in the tail; the stream's own bytes are not read here.
    const auto at = [&](uint32_t s, size_t offset) {
      EXPECT_GE(s, L.streamSectors);
      EXPECT_LT(s, sectors);
      return Get32(L.tail, size_t{512} * (s - L.streamSectors) + offset);
    };
    const auto header = [&](size_t offset) { return Get32(L.header, offset); };

    // FAT sector numbers: 109 in the header, then 127 per DIFAT sector.
    std::vector<uint32_t> fatList;
    for (int i = 0; i < 109; ++i)
      if (header(76 + 4 * i) != kFree) fatList.push_back(header(76 + 4 * i));
    std::vector<uint32_t> difatList;
    for (uint32_t d = header(68); d != kEnd; d = at(d, 508)) {
      ASSERT_LT(difatList.size(), L.difatSectors);
      difatList.push_back(d);
      for (int i = 0; i < 127; ++i)
        if (at(d, 4 * i) != kFree) fatList.push_back(at(d, 4 * i));
    }
    ASSERT_EQ(fatList.size(), L.fatSectors);
    ASSERT_EQ(difatList.size(), L.difatSectors);
    ASSERT_GE(uint64_t{L.fatSectors} * 128, sectors);
    const auto fat = [&](uint32_t s) { return at(fatList[s / 128], 4 * (s % 128)); };

    std::vector<int> uses(sectors, 0);
    for (uint32_t f : fatList) {
      EXPECT_EQ(fat(f), kFat);
      ++uses[f];
    }
    for (uint32_t d : difatList) {
      EXPECT_EQ(fat(d), kDif);
      ++uses[d];
    }
    // Directory: root entry, then the stream "Workbook" with its size and first sector.
    const uint32_t dir = header(48);
    EXPECT_EQ(fat(dir), kEnd);
    ++uses[dir];
    const uint8_t* root = L.tail.data() + size_t{512} * (dir - L.streamSectors);
    EXPECT_EQ(root[66], 5);
    EXPECT_EQ(at(dir, 76), 1u);
    EXPECT_EQ(root[128 + 66], 2);
    EXPECT_EQ(std::memcmp(root + 128, u"Workbook", 16), 0);
    EXPECT_EQ(at(dir, 128 + 120), static_cast<uint32_t>(c.streamSize));
    uint64_t length = 0;
    for (uint32_t s = at(dir, 128 + 116); s != kEnd; s = fat(s)) {
      ASSERT_LT(s, sectors);
      ++uses[s];
      length += 512;
    }
    EXPECT_EQ(length, c.streamSize + L.streamPadding);
    for (uint64_t s = 0; s < sectors; ++s) ASSERT_EQ(uses[s], 1) << "sector " << s;
    // FAT entries past the end of the file are free.
    for (uint64_t s = sectors; s < uint64_t{L.fatSectors} * 128; ++s)
      ASSERT_EQ(fat(static_cast<uint32_t>(s)), kFree);
  }
}

TEST(CompoundFile, StreamsBelowTheMiniStreamCutoffAreRefused) {
  EXPECT_THROW(LayoutCompoundFile(4095, u"Workbook"), std::invalid_argument);
}

}  // namespace
}  // namespace zerin
