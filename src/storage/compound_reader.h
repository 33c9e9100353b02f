// Finds the workbook stream of a compound file the way FreeXL finds it: the FAT from the header
// and the DIFAT, the first directory sector only, the first entry named "Workbook" or "Book",
// its chain of regular sectors, or, for a stream below the mini stream cutoff, the beginning of
// the mini stream. Used to check a file before FreeXL reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zerin {

struct FoundStream {
  bool compoundFile = false;  // false: the file is not a compound document at all
  bool found = false;         // a "Workbook" or "Book" entry exists
  bool inMiniStream = false;  // FreeXL reads it from the mini stream
  std::vector<uint8_t> bytes;
};

// Empty result text on success; otherwise why the compound document is damaged.
std::string FindWorkbookStream(const std::vector<uint8_t>& file, FoundStream& stream);

}  // namespace zerin
