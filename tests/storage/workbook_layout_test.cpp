// The XLS data file layout: fixed cells, the block of a run, sample rows, and how a workbook is
// started and continued.
#include "storage/workbook_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/workbook_check.h"
#include "storage/workbook_error.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

using testing::TempFolder;

CellValue Text(std::string t) { return {CellKind::Text, std::move(t), 0}; }
CellValue Number(double v) { return {CellKind::Number, {}, v}; }

struct Expect {
  int col, row;
  std::optional<CellValue> value;
};

TEST(WorkbookLayout, BlockAndSampleCells) {
  struct Case {
    const char* name;
    int R, C;
    std::vector<XlsSlotValue> refs;    // ticked slots with their references
    std::vector<XlsSlotValue> values;  // the first sample's values
    std::vector<Expect> cells;
  };
  const Case cases[] = {
      {"R = 3, C = 2, only slot 1 ticked",
       3,
       2,
       {{1, -3.5}},
       {{1, -0.5}},
       {{8, 4, Text("CH2")},
        {8, 5, Number(-3.5)},
        {8, 6, Number(-0.5)},
        {7, 4, std::nullopt},
        {7, 5, std::nullopt},
        {7, 6, std::nullopt},
        {3, 3, Text("run A")},
        {3, 4, Text("Date")},
        {4, 4, Text("Time")},
        {5, 4, Text("Temperature")},
        {6, 4, Text("Wavelength")},
        {3, 6, Text("3/14/26")},
        {4, 6, Text("09:26:53.125")},
        {5, 6, Number(-277.65)},
        {6, 6, Text("1550")}}},
      {"defaults R = 3, C = 0, slots 0 and 25",
       3,
       0,
       {{0, 1.25}, {25, -2}},
       {{0, -7}, {25, -8}},
       {{1, 4, Text("Date")},  // column B, sheet row 5
        {1, 3, Text("run A")},
        {5, 4, Text("CH1")},  // slot 0 in column F
        {5, 5, Number(1.25)},
        {5, 6, Number(-7)},  // first sample in sheet row 7
        {30, 4, Text("CH26")},
        {30, 6, Number(-8)},
        {6, 4, std::nullopt}}},
      {"C = -1 puts the comment into column A",
       10,
       -1,
       {{0, 0}},
       {{0, 1}},
       {{0, 10, Text("run A")}, {0, 11, Text("Date")}, {4, 11, Text("CH1")}, {4, 13, Number(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook wb;
    XlsPlacement place{.startRow = c.R, .blockRow = c.R, .blockCol = c.C};
    WriteBlockStart(wb, place, "run A", c.refs);
    WriteSampleRow(wb, place, 0, {"3/14/26", "09:26:53.125", -277.65, "1550", c.values});
    for (const Expect& e : c.cells)
      EXPECT_EQ(wb.cell(e.col, e.row), e.value) << "cell (" << e.col << ", " << e.row << ")";
    EXPECT_EQ(wb.lastRow(), c.R + 3);
  }
}

TEST(WorkbookLayout, EmptyCommentLeavesTheCommentCellEmpty) {
  Workbook wb;
  XlsPlacement place;
  wb.setText(1, 3, "previous comment");
  WriteBlockStart(wb, place, "", {});
  EXPECT_EQ(wb.cell(1, 3), std::nullopt);
  EXPECT_EQ(wb.cell(1, 4), Text("Date"));
}

TEST(WorkbookLayout, BlocksThatLeaveTheSheetAreRefusedBeforeAnyCellIsWritten) {
  struct Case {
    const char* name;
    XlsPlacement place;
    int sample;  // -1: the block start
    std::vector<XlsSlotValue> slots;
    const char* says;
  };
  const Case cases[] = {
      {"sample beyond row 65536", {3, 3, 0}, 65533 - 3, {{0, 1}}, "65536"},
      {"block start too low", {65534, 65534, 0}, -1, {{0, 1}}, "65536"},
      {"slot beyond column IV", {3, 3, 0}, 0, {{0, 1}, {251, 2}}, "CH252"},
      {"block column too far left", {3, 3, -2}, 0, {{0, 1}}, "1st Col"},
      {"block beyond column IV without channels", {3, 3, 252}, -1, {}, "column IW"},
      {"start row above the sheet", {3, -1, 0}, -1, {{0, 1}}, "Start Row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook wb;
    wb.setText(0, 0, "banner");
    try {
      if (c.sample < 0)
        WriteBlockStart(wb, c.place, "comment", c.slots);
      else
        WriteSampleRow(wb, c.place, c.sample, {"d", "t", 1, "1550", c.slots});
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(wb.cellCount(), 1u);
  }
  // The last row and column of the sheet are still usable.
  Workbook wb;
  XlsPlacement place{3, 3, 0};
  WriteSampleRow(wb, place, 65529, {"d", "t", 1, "1550", std::vector<XlsSlotValue>{{250, 4}}});
  EXPECT_EQ(wb.cell(255, 65535), Number(4));
}

TEST(WorkbookLayout, InitWorkbookWritesTheFixedCellsWithOrWithoutClearing) {
  TempFolder dir;
  const std::string file = dir.file("run.xls");
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear" : "no clear");
    Workbook wb;
    wb.setText(5, 20, "left from before");
    XlsPlacement place{.startRow = 12, .blockRow = 15, .blockCol = 2};
    InitWorkbook(wb, place, file, clear, "3/14/26", "9:26:53 AM");
    EXPECT_EQ(wb.fileName(), file);
    const Workbook onDisk = LoadWorkbookFile(file);
    for (const Workbook* w : {static_cast<const Workbook*>(&wb), &onDisk}) {
      EXPECT_EQ(w->cell(0, 0), Text(std::string(kWorkbookBanner)));
      EXPECT_EQ(w->cell(0, 1), Text("3/14/26"));
      EXPECT_EQ(w->cell(1, 1), Text("9:26:53 AM"));
      EXPECT_EQ(w->cell(2, 1), Text("run.xls"));
      EXPECT_EQ(w->cell(5, 20).has_value(), !clear);
    }
    EXPECT_EQ(place.startRow, clear ? 3 : 12);
    EXPECT_EQ(place.blockRow, clear ? 3 : 15);
    EXPECT_EQ(place.blockCol, 2);
  }
}

TEST(WorkbookLayout, ContinueWorkbookPlacesTheBlock) {
  TempFolder dir;
  const std::string file = dir.file("run.xls");
  Workbook wb;
  XlsPlacement place;
  InitWorkbook(wb, place, file, true, "3/14/26", "9:26:53 AM");

  // Continued right after the fixed cells were written: the row below them.
  Workbook other;
  XlsPlacement next{.startRow = 9, .blockRow = 9, .blockCol = 0};
  ContinueWorkbook(other, next, file, 0);
  EXPECT_EQ(next.startRow, 2);
  EXPECT_EQ(next.blockRow, 2);

  // A run of 5 samples in the default block (rows 3..10), written to disk.
  const XlsSlotValue refs[] = {{0, -1}};
  WriteBlockStart(wb, place, "first", refs);
  for (int n = 0; n < 5; ++n) WriteSampleRow(wb, place, n, {"d", "t", 20, "1550", refs});
  WriteWorkbook(wb);

  struct Case {
    const char* name;
    int sampleCount;
    int startRow, blockRow;
  };
  const Case cases[] = {
      {"after Reset Sample Count: a new block below the last row", 0, 11, 11},
      {"with samples taken: back to the block they began in", 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook read;
    XlsPlacement p{.startRow = 3, .blockRow = 40, .blockCol = 0};
    ContinueWorkbook(read, p, file, c.sampleCount);
    EXPECT_EQ(read.fileName(), file);
    EXPECT_EQ(read.lastRow(), 10);
    EXPECT_EQ(p.startRow, c.startRow);
    EXPECT_EQ(p.blockRow, c.blockRow);
  }

  // A file that cannot be read leaves workbook and placement alone.
  XlsPlacement p{.startRow = 7, .blockRow = 8, .blockCol = 1};
  EXPECT_THROW(ContinueWorkbook(wb, p, dir.file("missing.xls"), 0), WorkbookError);
  EXPECT_EQ(wb.fileName(), file);
  EXPECT_EQ(wb.lastRow(), 10);
  EXPECT_EQ(p.startRow, 7);
  EXPECT_EQ(p.blockRow, 8);
}

TEST(WorkbookLayout, EndBlockMovesBelowTheBlockOnlyWhenAppending) {
  XlsPlacement place{.startRow = 3, .blockRow = 3, .blockCol = 0};
  EndBlock(place, 5, false);
  EXPECT_EQ(place.blockRow, 3);
  EndBlock(place, 5, true);
  EXPECT_EQ(place.blockRow, 11);  // the block took rows 3..10
  EXPECT_EQ(place.startRow, 3);
}

}  // namespace
}  // namespace zerin
