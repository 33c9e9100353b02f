#include "storage/workbook_guard.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace zerin {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadAt(std::ifstream& in, uint64_t offset, uint8_t* buffer, size_t size) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

}  // namespace

std::string CheckBeforeFreeXl(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};  // FreeXL reports the missing file itself
  uint8_t header[512];
  if (!ReadAt(in, 0, header, sizeof header) || std::memcmp(header, kSignature, 8) != 0)
    return {};  // not a compound file: FreeXL tries the old BIFF formats or refuses it
  const uint16_t shift = Get16(header + 30);
  if (shift != 9 && shift != 12) return {};  // FreeXL refuses these itself
  const uint32_t sectorSize = 1u << shift;

  // FreeXL converts the name of each entry of the first directory sector with the length the
  // entry states, up to 65535 bytes, from a 64-byte field.
  const uint64_t dirSector = Get32(header + 48);
  std::vector<uint8_t> dir(sectorSize);
  if (!ReadAt(in, (dirSector + 1) * sectorSize, dir.data(), dir.size()))
    return "it is damaged (its directory lies beyond the end of the file)";
  for (size_t at = 0; at < dir.size(); at += 128) {
    const uint16_t nameBytes = Get16(dir.data() + at + 64);
    if (nameBytes > 64 || nameBytes % 2 != 0)
      return "it is damaged (a directory entry has a wrong name length)";
  }
  return {};
}

}  // namespace zerin
