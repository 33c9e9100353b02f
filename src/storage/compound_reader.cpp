#include "storage/compound_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zerin {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEnd = 0xFFFFFFFE;

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class Sectors {
 public:
  Sectors(std::span<const uint8_t> file, uint32_t size) : file_(file), size_(size) {}
  // The sector's bytes, or null when it lies (partly) beyond the end of the file.
  const uint8_t* at(uint32_t sector) const {
    const uint64_t offset = (uint64_t{sector} + 1) * size_;
    return offset + size_ <= file_.size() ? file_.data() + offset : nullptr;
  }
  uint32_t size() const { return size_; }

 private:
  std::span<const uint8_t> file_;
  uint32_t size_;
};

// The entry's name as FreeXL sees it: its stated length, up to the first zero character.
std::u16string EntryName(const uint8_t* entry) {
  const uint16_t bytes = Get16(entry + 64);
  std::u16string name;
  for (size_t i = 0; i + 1 < bytes && i < 64; i += 2) {
    const char16_t c = static_cast<char16_t>(Get16(entry + i));
    if (c == 0) break;
    name += c;
  }
  return name;
}

// The first `size` bytes of the chain of regular sectors from `start`, each sector once: a view
// into the file when the sectors follow one another, else copied into `copy`.
std::string ReadChain(const Sectors& sectors, const std::vector<uint32_t>& fat, uint32_t start,
                      uint64_t size, std::vector<uint8_t>& copy, std::span<const uint8_t>& view) {
  std::vector<bool> seen(fat.size(), false);
  uint64_t length = 0;
  bool contiguous = true;
  uint32_t last = start;
  for (uint32_t s = start; length < size; s = fat[s]) {
    if (s >= fat.size() || seen[s]) return "a chain of sectors is damaged";
    if (sectors.at(s) == nullptr) return "a stream runs beyond the end of the file";
    seen[s] = true;
    contiguous = contiguous && (s == start || s == last + 1);
    last = s;
    length += sectors.size();
    if (fat[s] == kEnd) break;
  }
  const size_t taken = static_cast<size_t>(std::min(size, length));
  if (contiguous) {
    view = {sectors.at(start), taken};
    return {};
  }
  copy.clear();
  copy.reserve(taken);
  for (uint32_t s = start; copy.size() < taken; s = fat[s]) {
    const size_t take = std::min<size_t>(sectors.size(), taken - copy.size());
    copy.insert(copy.end(), sectors.at(s), sectors.at(s) + take);
  }
  view = copy;
  return {};
}

// The allocation table: the sectors the header lists, then those of the DIFAT chain. Empty
// result text on success; otherwise what is damaged.
std::string ReadFat(const uint8_t* h, const Sectors& sectors, size_t fileSize,
                    std::vector<uint32_t>& fat) {
  const uint32_t perSector = sectors.size() / 4;
  const auto addFatSector = [&](uint32_t s) {
    const uint8_t* p = sectors.at(s);
    if (p == nullptr) return false;
    for (uint32_t i = 0; i < perSector; ++i) fat.push_back(Get32(p + 4 * i));
    return fat.size() <= fileSize;  // more entries than bytes: a FAT listed over and over
  };
  for (int i = 0; i < 109; ++i) {
    const uint32_t s = Get32(h + 76 + 4 * i);
    if (s != kFree && !addFatSector(s)) return "its allocation table is damaged";
  }
  const uint32_t difatCount = Get32(h + 72);
  uint32_t difat = Get32(h + 68);
  for (uint32_t block = 0; block < difatCount; ++block) {
    const uint8_t* p = sectors.at(difat);
    if (p == nullptr) return "its allocation table is damaged";
    bool end = false;
    for (uint32_t i = 0; i < perSector; ++i) {
      const uint32_t v = Get32(p + 4 * i);
      if (v == kEnd) {
        end = true;
        break;
      }
      if (i == perSector - 1)
        difat = v;
      else if (v != kFree && !addFatSector(v))
        return "its allocation table is damaged";
    }
    if (end && block + 1 != difatCount) return "its allocation table is damaged";
    if (end) break;
  }
  if (fat.empty()) return "its allocation table is empty";
  return {};
}

// Where the workbook and the root entry's mini stream start, and their sizes.
struct DirectoryEntries {
  uint32_t start = 0;
  uint64_t size = 0;
  uint32_t rootStart = kEnd;
  uint64_t rootSize = 0;
};

// The directory: FreeXL looks at the entries of its first sector only. Empty result text on
// success (stream.found tells whether the workbook is there); otherwise what is damaged.
std::string ReadDirectory(const uint8_t* dir, const Sectors& sectors, FoundStream& stream,
                          DirectoryEntries& entries) {
  for (uint32_t at = 0; at < sectors.size() && !stream.found; at += 128) {
    const uint8_t* entry = dir + at;
    const uint16_t nameBytes = Get16(entry + 64);
    // FreeXL converts the stated length from a 64-byte field.
    if (nameBytes > 64 || nameBytes % 2 != 0) return "a directory entry is damaged";
    const std::u16string name = EntryName(entry);
    if (name == u"Root Entry") {
      entries.rootStart = Get32(entry + 116);
      entries.rootSize = Get32(entry + 120);
    }
    if (name == u"Workbook" || name == u"Book") {
      stream.found = true;
      entries.start = Get32(entry + 116);
      entries.size = Get32(entry + 120);
    }
  }
  return {};
}

// A small stream in the mini stream. FreeXL reads the mini stream whole and takes the
// workbook from its beginning, so the workbook must start there and run on unbroken.
std::string ReadFromMiniStream(const uint8_t* h, const Sectors& sectors,
                               const std::vector<uint32_t>& fat, size_t fileSize,
                               const DirectoryEntries& entries, FoundStream& stream) {
  stream.inMiniStream = true;
  const uint64_t size = entries.size;
  if (entries.rootSize > fileSize || size > entries.rootSize) return "its mini stream is damaged";
  std::vector<uint8_t> miniFatCopy;
  std::span<const uint8_t> miniFatBytes;
  const std::string damage =
      ReadChain(sectors, fat, Get32(h + 60), uint64_t{Get32(h + 64)} * sectors.size(), miniFatCopy,
                miniFatBytes);
  if (!damage.empty()) return damage;
  const uint64_t miniSectors = (size + 63) / 64;
  if (miniFatBytes.size() < miniSectors * 4) return "its mini stream is damaged";
  if (entries.start != 0) return "its workbook is scattered in the mini stream";
  for (uint64_t m = 0; m < miniSectors; ++m) {
    const uint32_t next = Get32(miniFatBytes.data() + 4 * m);
    if (next != (m + 1 == miniSectors ? kEnd : m + 1))
      return "its workbook is scattered in the mini stream";
  }
  std::span<const uint8_t> mini;
  const std::string miniDamage =
      ReadChain(sectors, fat, entries.rootStart, entries.rootSize, stream.copy, mini);
  if (!miniDamage.empty()) return miniDamage;
  if (mini.size() < size) return "its mini stream is damaged";
  stream.bytes = mini.first(static_cast<size_t>(size));
  return {};
}

}  // namespace

std::string FindWorkbookStream(std::span<const uint8_t> file, FoundStream& stream) {
  if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
  stream.compoundFile = true;
  const uint8_t* h = file.data();
  const uint16_t shift = Get16(h + 30);
  if (shift != 9 && shift != 12) return "its header is damaged";
  const Sectors sectors(file, 1u << shift);

  std::vector<uint32_t> fat;
  const std::string fatDamage = ReadFat(h, sectors, file.size(), fat);
  if (!fatDamage.empty()) return fatDamage;

  const uint8_t* dir = sectors.at(Get32(h + 48));
  if (dir == nullptr) return "its directory lies beyond the end of the file";
  DirectoryEntries entries;
  const std::string dirDamage = ReadDirectory(dir, sectors, stream, entries);
  if (!dirDamage.empty()) return dirDamage;
  if (!stream.found) return {};
  if (entries.size > file.size()) return "its workbook stream is longer than the file";

  const uint32_t miniCutoff = Get32(h + 64) > 0 ? Get32(h + 56) : 0;
  if (entries.size > miniCutoff)
    return ReadChain(sectors, fat, entries.start, entries.size, stream.copy, stream.bytes);
  return ReadFromMiniStream(h, sectors, fat, file.size(), entries, stream);
}

}  // namespace zerin
