// The XLS data file of a live run: the fixed cells, the block of a run and its sample rows,
// written into the workbook in memory. The run logic keeps the workbook during a run, calls
// these with plain values (texts already formatted in the user's date and time formats) and
// saves with WriteWorkbook (workbook_writer.h) when it wants the file on disk.
//
// Layout, with R = the block row (`edStartRow`) and C = the block column (`edStartCol`):
//   (0, 0) banner   (0, 1) date   (1, 1) time   (2, 1) file name without folder
//   (C+1, R) comment
//   (C+1..C+4, R+1) "Date" "Time" "Temperature" "Wavelength"; (C+5+g, R+1) "CH<g+1>"
//   (C+5+g, R+2) reference of slot g
//   row R+3+n, sample n: date, time stamp, temperature, wavelength text, then the value of
//   slot g in column C+5+g.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "storage/workbook.h"

namespace zerin {

inline constexpr std::string_view kWorkbookBanner = "Vantrel Corp. XLS Data File";
inline constexpr int kFirstBlockRow = 3;

// Where the blocks go. The run logic mirrors these in its fields and entry fields.
struct XlsPlacement {
  int startRow = kFirstBlockRow;  // `startRow`: row where the block of the current series began
  int blockRow = kFirstBlockRow;  // `edStartRow` (R): row of the current block's comment cell
  int blockCol = 0;               // `edStartCol` (C): column offset of the block
};

// A ticked slot g (global channel index) with its reference (block start) or value (sample).
struct XlsSlotValue {
  int slot = 0;
  double value = 0;
};

struct XlsSample {
  std::string_view date;        // user's short date format
  std::string_view timeStamp;   // "%.2d:%.2d:%.2d.%.3d"
  double temperature = 0;       // in the unit selected; NaN: not measured, the cell stays empty
  std::string_view wavelength;  // the wavelength selector's text
  std::span<const XlsSlotValue> values;
};

// `InitWorkbook`: file name := `fileName`; when `clear`, an empty workbook and both start rows
// back to 3; the four fixed cells; then the file is written. Throws WorkbookError.
void InitWorkbook(Workbook& workbook, XlsPlacement& place, const std::string& fileName, bool clear,
                  std::string_view date, std::string_view time);

// `ContinueWorkbook`: file name := `fileName` and the workbook is read from it. With samples
// taken (`sampleCount` > 0) the block row goes back to `startRow`, so the samples continue the
// block they began in; otherwise a new block starts below the last used row. Throws
// WorkbookError (the workbook and the placement then stay as they were), also when the file
// holds a cell that could not be carried over (CellNotCarried), naming that cell.
void ContinueWorkbook(Workbook& workbook, XlsPlacement& place, const std::string& fileName,
                      int sampleCount);

// Block start: the comment, the column titles and the references of the ticked slots (in
// ascending slot order). Throws WorkbookError, writing nothing, when the block would leave the
// sheet.
void WriteBlockStart(Workbook& workbook, const XlsPlacement& place, std::string_view comment,
                     std::span<const XlsSlotValue> references);

// Sample row n = `sampleCount`: date, time stamp, temperature, wavelength and every value.
// Throws WorkbookError, writing nothing, when the row would leave the sheet.
void WriteSampleRow(Workbook& workbook, const XlsPlacement& place, int sampleCount,
                    const XlsSample& sample);

// Block end at STOP: with Append ticked, the next block starts on the first row below this one.
void EndBlock(XlsPlacement& place, int sampleCount, bool append);

// Row of sample n, and column of slot g, for the current placement.
inline int SampleRowIndex(const XlsPlacement& place, int sampleCount) {
  return place.blockRow + 3 + sampleCount;
}
inline int SlotColumn(const XlsPlacement& place, int slot) { return place.blockCol + 5 + slot; }

}  // namespace zerin
