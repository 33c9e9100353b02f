// A compound document (OLE2 / CFB, version 3, 512-byte sectors) holding one stream, the way an
// Excel 97 file holds its "Workbook" stream. The layout is computed from the stream size alone,
// so the stream itself is written straight from the caller's buffer:
//
//   header (512 bytes) | stream sectors | directory sector | FAT sectors | DIFAT sectors
//
// There is no mini stream: the stream must be at least kMiniStreamCutoff bytes long. The header
// lists the first 109 FAT sectors; more FAT sectors are listed in DIFAT sectors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zerin {

inline constexpr uint32_t kCfbSectorSize = 512;
inline constexpr uint32_t kMiniStreamCutoff = 4096;

struct CompoundFileLayout {
  std::vector<uint8_t> header;  // the 512-byte header, first in the file
  size_t streamPadding = 0;     // zero bytes after the stream, to the end of its last sector
  std::vector<uint8_t> tail;    // directory, FAT and DIFAT sectors, last in the file
  uint32_t streamSectors = 0;
  uint32_t fatSectors = 0;
  uint32_t difatSectors = 0;
};

// Throws std::invalid_argument for a stream below kMiniStreamCutoff or beyond 4 GiB.
CompoundFileLayout LayoutCompoundFile(uint64_t streamSize, std::u16string_view streamName);

}  // namespace zerin
