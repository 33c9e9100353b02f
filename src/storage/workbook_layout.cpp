#include "storage/workbook_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "storage/workbook_error.h"
#include "storage/workbook_guard.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_text.h"
#include "storage/workbook_writer.h"

namespace zerin {

namespace {

constexpr std::string_view kTitles[] = {"Date", "Time", "Temperature", "Wavelength"};

// Refuses, before anything is written, a run of rows [firstRow, lastRow] of the block whose
// cells span columns C+1 .. C+5+(highest slot).
void CheckBlockFits(const XlsPlacement& place, int firstRow, int lastRow,
                    std::span<const XlsSlotValue> slots) {
  if (place.blockCol + 1 < 0)
    throw WorkbookError(
        "The block would start left of column A of the sheet: make \"1st Col\" -1 or more.");
  if (firstRow < 0)
    throw WorkbookError(
        "The block would start above row 1 of the sheet: make \"Start Row\" 0 or more.");
  if (lastRow >= kXlsRows)
    throw WorkbookError("The workbook is full: row " + std::to_string(lastRow + 1) +
                        " lies beyond the last row (65536) of an Excel 97 sheet. Choose a new "
                        "data file or a smaller start row.");
  int widestSlot = -1;
  for (const XlsSlotValue& s : slots) {
    if (s.slot < 0) throw WorkbookError("Channel slot " + std::to_string(s.slot) + " is invalid.");
    widestSlot = std::max(widestSlot, s.slot);
  }
  const int lastCol = widestSlot >= 0 ? SlotColumn(place, widestSlot) : place.blockCol + 4;
  if (lastCol < kXlsColumns) return;
  const std::string what = widestSlot >= 0
                               ? "Channel CH" + std::to_string(widestSlot + 1) + " would land"
                               : std::string("The block would end");
  throw WorkbookError(what + " in column " + ColumnName(lastCol) +
                      ", beyond the last column (IV) of an Excel 97 sheet: lower \"1st Col\" or "
                      "untick channels.");
}

}  // namespace

void InitWorkbook(Workbook& workbook, XlsPlacement& place, const std::string& fileName, bool clear,
                  std::string_view date, std::string_view time) {
  workbook.setFileName(fileName);
  if (clear) {
    workbook.clear();
    place.startRow = kFirstBlockRow;
    place.blockRow = kFirstBlockRow;
  }
  workbook.setText(0, 0, kWorkbookBanner);
  workbook.setText(0, 1, date);
  workbook.setText(1, 1, time);
  workbook.setText(2, 1, std::filesystem::path(fileName).filename().string());
  WriteWorkbook(workbook);
}

void ContinueWorkbook(Workbook& workbook, XlsPlacement& place, const std::string& fileName,
                      int sampleCount) {
  // What the reader cannot give back would be gone once the workbook is written again.
  if (const std::string cell = CellNotCarried(fileName); !cell.empty())
    throw WorkbookError("Cannot continue the workbook \"" + fileName + "\": " + cell +
                        ", which would be lost when it is written again. The file is left as "
                        "it is; choose another file to continue the run in.");
  Workbook read = LoadWorkbookFile(fileName);
  read.setFileName(fileName);
  workbook = std::move(read);
  if (sampleCount != 0) {
    place.blockRow = place.startRow;
  } else {
    place.startRow = workbook.lastRow() + 1;
    place.blockRow = workbook.lastRow() + 1;
  }
}

void WriteBlockStart(Workbook& workbook, const XlsPlacement& place, std::string_view comment,
                     std::span<const XlsSlotValue> references) {
  const int R = place.blockRow;
  const int C = place.blockCol;
  CheckBlockFits(place, R, R + 2, references);
  workbook.setText(C + 1, R, comment);
  for (int i = 0; i < 4; ++i) workbook.setText(C + 1 + i, R + 1, kTitles[i]);
  for (const XlsSlotValue& s : references) {
    workbook.setText(SlotColumn(place, s.slot), R + 1, "CH" + std::to_string(s.slot + 1));
    workbook.setNumber(SlotColumn(place, s.slot), R + 2, s.value);
  }
}

void WriteSampleRow(Workbook& workbook, const XlsPlacement& place, int sampleCount,
                    const XlsSample& sample) {
  const int row = SampleRowIndex(place, sampleCount);
  const int C = place.blockCol;
  CheckBlockFits(place, row, row, sample.values);
  workbook.setText(C + 1, row, sample.date);
  workbook.setText(C + 2, row, sample.timeStamp);
  if (!std::isnan(sample.temperature)) workbook.setNumber(C + 3, row, sample.temperature);
  workbook.setText(C + 4, row, sample.wavelength);
  for (const XlsSlotValue& v : sample.values)
    workbook.setNumber(SlotColumn(place, v.slot), row, v.value);
}

void EndBlock(XlsPlacement& place, int sampleCount, bool append) {
  if (append) place.blockRow += sampleCount + 3;
}

}  // namespace zerin
