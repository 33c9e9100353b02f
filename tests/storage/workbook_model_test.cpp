// The workbook in memory: cells, last row, bounds of an Excel 97 sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "storage/workbook.h"
#include "storage/workbook_error.h"

namespace zerin {
namespace {

CellValue Text(std::string t) { return {CellKind::Text, std::move(t), 0}; }
CellValue Number(double v) { return {CellKind::Number, {}, v}; }

TEST(WorkbookModel, CellsAndLastRow) {
  struct Case {
    const char* name;
    std::function<void(Workbook&)> fill;
    int col, row;
    std::optional<CellValue> expected;
    int lastRow;
    size_t cells;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"empty", [](Workbook&) {}, 0, 0, std::nullopt, -1, 0},
      {"text", [](Workbook& w) { w.setText(3, 7, "Date"); }, 3, 7, Text("Date"), 7, 1},
      {"number replaces text",
       [](Workbook& w) {
         w.setText(2, 1, "x");
         w.setNumber(2, 1, -12.5);
       },
       2, 1, Number(-12.5), 1, 1},
      {"text replaces number",
       [](Workbook& w) {
         w.setNumber(2, 1, 4);
         w.setText(2, 1, "y");
       },
       2, 1, Text("y"), 1, 1},
      {"columns filled out of order",
       [](Workbook& w) {
         w.setNumber(9, 0, 9);
         w.setNumber(1, 0, 1);
         w.setNumber(5, 0, 5);
       },
       5, 0, Number(5), 0, 3},
      {"empty text empties the cell",
       [](Workbook& w) {
         w.setText(1, 2, "old comment");
         w.setText(1, 2, "");
       },
       1, 2, std::nullopt, -1, 0},
      {"erasing the last row lowers the last row",
       [](Workbook& w) {
         w.setNumber(0, 3, 1);
         w.setNumber(0, 9, 2);
         w.erase(0, 9);
       },
       0, 9, std::nullopt, 3, 1},
      {"not-a-number is kept as text", [](Workbook& w) { w.setNumber(0, 0, std::nan("")); }, 0, 0,
       Text("NaN"), 0, 1},
      {"minus infinity is kept as text", [&](Workbook& w) { w.setNumber(0, 0, -inf); }, 0, 0,
       Text("-INF"), 0, 1},
      {"corners of the sheet",
       [](Workbook& w) {
         w.setNumber(0, 0, 1);
         w.setText(255, 65535, "end");
       },
       255, 65535, Text("end"), 65535, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook wb;
    c.fill(wb);
    EXPECT_EQ(wb.cell(c.col, c.row), c.expected);
    EXPECT_EQ(wb.lastRow(), c.lastRow);
    EXPECT_EQ(wb.cellCount(), c.cells);
  }
}

TEST(WorkbookModel, CellsOutsideTheSheetAreRefusedAndChangeNothing) {
  struct Case {
    int col, row;
    const char* named;
  };
  const Case cases[] = {
      {256, 0, "IW1"}, {0, 65536, "A65537"}, {-1, 4, "(-1, 4)"}, {300, 70000, "KO70001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    Workbook wb;
    wb.setText(0, 0, "kept");
    for (int asText = 0; asText < 2; ++asText) {
      try {
        if (asText)
          wb.setText(c.col, c.row, "x");
        else
          wb.setNumber(c.col, c.row, 1);
        ADD_FAILURE() << "no error";
      } catch (const WorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("65536"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(wb.lastRow(), 0);
    EXPECT_EQ(wb.cellCount(), 1u);
  }
}

TEST(WorkbookModel, TextLengthLimitCountsUtf16Units) {
  Workbook wb;
  wb.setText(0, 0, std::string(kXlsMaxText, 'a'));
  EXPECT_THROW(wb.setText(0, 1, std::string(kXlsMaxText + 1, 'a')), WorkbookError);
  // U+1F600 takes two UTF-16 units.
  std::string faces;
  for (size_t i = 0; i < kXlsMaxText / 2; ++i) faces += "\xF0\x9F\x98\x80";
  wb.setText(0, 2, faces);
  EXPECT_THROW(wb.setText(0, 3, faces + "a"), WorkbookError);
  EXPECT_EQ(wb.lastRow(), 2);
}

TEST(WorkbookModel, ClearKeepsTheFileNameAndCopiesAreIndependent) {
  Workbook wb;
  wb.setFileName("/data/run.xls");
  wb.setSheetName("Run 1");
  wb.setText(0, 0, "banner");
  wb.setText(1, 0, "banner");
  Workbook copy = wb;
  wb.clear();
  EXPECT_EQ(wb.fileName(), "/data/run.xls");
  EXPECT_EQ(wb.sheetName(), "Sheet1");
  EXPECT_TRUE(wb.empty());
  wb.setText(0, 0, "other");
  EXPECT_EQ(copy.cell(1, 0), Text("banner"));
  EXPECT_EQ(copy.sheetName(), "Run 1");
  copy.setText(2, 0, "banner");  // the copy's string table still finds its texts
  EXPECT_EQ(copy.textCount(), 1u);
}

TEST(WorkbookModel, SheetNamesExcelRefuses) {
  Workbook wb;
  for (const char* bad : {"", "a/b", "x[1]", "what?", "0123456789012345678901234567890123"})
    EXPECT_THROW(wb.setSheetName(bad), WorkbookError) << bad;
  EXPECT_EQ(wb.sheetName(), "Sheet1");
}

}  // namespace
}  // namespace zerin
