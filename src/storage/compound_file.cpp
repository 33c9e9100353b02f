#include "storage/compound_file.h"

#include <stdexcept>

namespace zerin {

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kEntriesPerSector = kCfbSectorSize / 4;   // 128 FAT entries
constexpr uint32_t kDifatPerSector = kEntriesPerSector - 1;  // the last one links on
constexpr uint32_t kHeaderDifat = 109;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// One 128-byte directory entry at `at`.
void DirEntry(std::vector<uint8_t>& b, size_t at, std::u16string_view name, uint8_t type,
              uint32_t child, uint32_t start, uint64_t size) {
  for (size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, static_cast<uint16_t>(name[i]));
  Put16(b, at + 64, static_cast<uint16_t>(2 * (name.size() + 1)));  // with the terminating 0
  b[at + 66] = type;
  b[at + 67] = 1;  // black
  Put32(b, at + 68, kNoStream);
  Put32(b, at + 72, kNoStream);
  Put32(b, at + 76, child);
  Put32(b, at + 116, start);
  Put32(b, at + 120, static_cast<uint32_t>(size));
  Put32(b, at + 124, static_cast<uint32_t>(size >> 32));
}

// The FAT covers every sector, its own and the DIFAT's included: the counts settled.
void SettleSectorCounts(CompoundFileLayout& L) {
  for (;;) {
    const uint64_t total = uint64_t{L.streamSectors} + 1 + L.fatSectors + L.difatSectors;
    const uint32_t fat = CeilDiv(total, kEntriesPerSector);
    const uint32_t difat = fat > kHeaderDifat ? CeilDiv(fat - kHeaderDifat, kDifatPerSector) : 0;
    if (fat == L.fatSectors && difat == L.difatSectors) break;
    L.fatSectors = fat;
    L.difatSectors = difat;
  }
}

// Where the sectors after the stream lie: the directory, then the FAT, then the DIFAT.
struct TailSectors {
  uint32_t dir;
  uint32_t firstFat;
  uint32_t firstDifat;
};

void WriteHeader(CompoundFileLayout& L, const TailSectors& at) {
  L.header.assign(kCfbSectorSize, 0);
  auto& h = L.header;
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) h[i] = signature[i];
  Put16(h, 24, 0x003E);  // minor version
  Put16(h, 26, 0x0003);  // major version 3
  Put16(h, 28, 0xFFFE);  // little-endian
  Put16(h, 30, 9);       // 512-byte sectors
  Put16(h, 32, 6);       // 64-byte mini sectors
  Put32(h, 44, L.fatSectors);
  Put32(h, 48, at.dir);
  Put32(h, 56, kMiniStreamCutoff);
  Put32(h, 60, kEndOfChain);  // no mini FAT
  Put32(h, 64, 0);
  Put32(h, 68, L.difatSectors ? at.firstDifat : kEndOfChain);
  Put32(h, 72, L.difatSectors);
  for (uint32_t i = 0; i < kHeaderDifat; ++i)
    Put32(h, 76 + 4 * i, i < L.fatSectors ? at.firstFat + i : kFreeSect);
}

// Directory: the root (no mini stream) with the one stream as its child; two unused entries.
void WriteDirectory(std::vector<uint8_t>& t, std::u16string_view streamName, uint64_t streamSize) {
  DirEntry(t, 0, u"Root Entry", 5, 1, kEndOfChain, 0);
  DirEntry(t, 128, streamName, 2, kNoStream, 0, streamSize);
  for (size_t e = 2; e < 4; ++e) {
    Put32(t, e * 128 + 68, kNoStream);
    Put32(t, e * 128 + 72, kNoStream);
    Put32(t, e * 128 + 76, kNoStream);
  }
}

// FAT: the stream's chain, the directory's end, then the FAT's and DIFAT's own sectors.
void WriteFat(std::vector<uint8_t>& t, size_t fatAt, const CompoundFileLayout& L,
              const TailSectors& at) {
  const uint32_t fatEntries = L.fatSectors * kEntriesPerSector;
  for (uint32_t s = 0; s < fatEntries; ++s) {
    uint32_t v = kFreeSect;
    if (s < L.streamSectors)
      v = s + 1 == L.streamSectors ? kEndOfChain : s + 1;
    else if (s == at.dir)
      v = kEndOfChain;
    else if (s < at.firstDifat)
      v = kFatSect;
    else if (s < at.firstDifat + L.difatSectors)
      v = kDifSect;
    Put32(t, fatAt + 4 * size_t{s}, v);
  }
}

// DIFAT sectors: FAT sectors 109 onwards, 127 a sector, each linking to the next.
void WriteDifat(std::vector<uint8_t>& t, size_t difatAt, const CompoundFileLayout& L,
                const TailSectors& at) {
  for (uint32_t d = 0; d < L.difatSectors; ++d) {
    const size_t sector = difatAt + size_t{d} * kCfbSectorSize;
    for (uint32_t i = 0; i < kDifatPerSector; ++i) {
      const uint32_t fat = kHeaderDifat + d * kDifatPerSector + i;
      Put32(t, sector + 4 * i, fat < L.fatSectors ? at.firstFat + fat : kFreeSect);
    }
    Put32(t, sector + 4 * kDifatPerSector,
          d + 1 < L.difatSectors ? at.firstDifat + d + 1 : kEndOfChain);
  }
}

}  // namespace

CompoundFileLayout LayoutCompoundFile(uint64_t streamSize, std::u16string_view streamName) {
  if (streamSize < kMiniStreamCutoff)
    throw std::invalid_argument("stream too small for regular sectors");
  if (streamSize > 0xFFFFFFFFu) throw std::invalid_argument("stream too large");
  if (streamName.empty() || streamName.size() > 31) throw std::invalid_argument("bad stream name");

  CompoundFileLayout L;
  L.streamSectors = CeilDiv(streamSize, kCfbSectorSize);
  L.streamPadding = static_cast<size_t>(uint64_t{L.streamSectors} * kCfbSectorSize - streamSize);
  SettleSectorCounts(L);
  TailSectors at{};
  at.dir = L.streamSectors;
  at.firstFat = at.dir + 1;
  at.firstDifat = at.firstFat + L.fatSectors;
  WriteHeader(L, at);

  const size_t tailSectors = 1 + size_t{L.fatSectors} + L.difatSectors;
  L.tail.assign(tailSectors * kCfbSectorSize, 0);
  WriteDirectory(L.tail, streamName, streamSize);
  const size_t fatAt = kCfbSectorSize;
  WriteFat(L.tail, fatAt, L, at);
  WriteDifat(L.tail, fatAt + size_t{L.fatSectors} * kCfbSectorSize, L, at);
  return L;
}

}  // namespace zerin
