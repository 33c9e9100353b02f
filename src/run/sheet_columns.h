// How many channel slots a workbook block has room for: a sheet ends at column 255, and a
// block puts slot g in column blockCol + 5 + g.
#pragma once

#include "storage/workbook_layout.h"

namespace zerin {

inline constexpr int kLastSheetColumn = 255;

// The first slot whose column lies beyond the sheet (every slot from it on does not fit).
inline int FirstSlotBeyondSheet(const XlsPlacement& place) {
  return kLastSheetColumn - SlotColumn(place, 0) + 1;
}

}  // namespace zerin
