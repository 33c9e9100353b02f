// The Workbook stream of an Excel 97 file (BIFF8): workbook globals and one worksheet.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/workbook.h"

namespace zerin {

// Streams below this size would belong in a compound file's mini stream; the workbook stream
// is padded with zeros up to it, so that it always lies in regular sectors. Readers stop at the
// last EOF record (FreeXL also treats a zero record type and size as the end).
inline constexpr size_t kWorkbookStreamMinimum = 4096;

// Text cells go through the shared string table (LABELSST), numbers are NUMBER records; all
// cells use the default cell format (General), so no reader takes a number for a date.
std::vector<uint8_t> BuildBiff8Stream(const Workbook& workbook);

}  // namespace zerin
