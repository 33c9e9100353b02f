// Finds the workbook stream of a compound file the way FreeXL finds it: the FAT from the header
// and the DIFAT, the first directory sector only, the first entry named "Workbook" or "Book",
// its chain of regular sectors, or, for a stream below the mini stream cutoff, the beginning of
// the mini stream. Used to check a file before FreeXL reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zerin {

struct FoundStream {
  bool compoundFile = false;  // false: the file is not a compound document at all
  bool found = false;         // a "Workbook" or "Book" entry exists
  bool inMiniStream = false;  // FreeXL reads it from the mini stream
  // The stream's bytes: inside the file when its sectors follow one another, else in `copy`.
  std::span<const uint8_t> bytes;
  std::vector<uint8_t> copy;

  FoundStream() = default;
  FoundStream(const FoundStream&) = delete;
  FoundStream& operator=(const FoundStream&) = delete;
};

// Empty result text on success; otherwise why the compound document is damaged. `stream.bytes`
// may point into `file`.
std::string FindWorkbookStream(std::span<const uint8_t> file, FoundStream& stream);

}  // namespace zerin
