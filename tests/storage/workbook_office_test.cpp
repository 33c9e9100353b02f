// LibreOffice against our workbooks: it opens what we write (converted to CSV and compared
// cell by cell), and a workbook it saved last can be continued.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "storage/workbook_check.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

using testing::TempFolder;

// A plain CSV parser (comma, double quotes), independent of our writers.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (ch == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (ch != '\r') {
      field += ch;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WorkbookOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::Soffice().empty()) GTEST_SKIP() << testing::kNoSoffice;
  }
  // Converts `file` with LibreOffice; returns the converted file's path.
  std::string convert(const std::string& file, const std::string& filter,
                      const std::string& extension) {
    const testing::CommandResult r = testing::RunSoffice(
        dir_.path(), "--convert-to " + testing::Quote(filter) + " --outdir " +
                         testing::Quote(dir_.file("out")) + " " + testing::Quote(file));
    const std::string stem = std::filesystem::path(file).stem().string();
    const std::string out = dir_.file("out/" + stem + "." + extension);
    EXPECT_TRUE(std::filesystem::exists(out)) << "LibreOffice did not convert " << file << ":\n"
                                              << r.output;
    return out;
  }
  TempFolder dir_;
};

// One run in the worked block (R = 3, C = 2, slot 1 ticked) of a fresh workbook.
Workbook RunWorkbook(const std::string& file) {
  Workbook wb;
  XlsPlacement place{.startRow = 3, .blockRow = 3, .blockCol = 2};
  InitWorkbook(wb, place, file, true, "3/14/26", "9:26:53 AM");
  const XlsSlotValue refs[] = {{1, -3.25}, {4, 0.125}};
  WriteBlockStart(wb, place, "run \xC3\xA9t\xC3\xA9", refs);
  for (int n = 0; n < 5; ++n) {
    const XlsSlotValue values[] = {{1, -0.5 - n}, {4, -12.3456 + n}};
    WriteSampleRow(wb, place, n, {"3/14/26", "09:26:53.125", -277.65, "1550", values});
  }
  WriteWorkbook(wb);
  return wb;
}

TEST_F(WorkbookOffice, OpensWhatWeWrite) {
  const std::string file = dir_.file("run.xls");
  const Workbook wb = RunWorkbook(file);
  // Field separator 44 (,), text delimiter 34 ("), character set 76 (UTF-8).
  const std::string csv = convert(file, "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  const auto rows = ParseCsv(ReadFile(csv));
  ASSERT_EQ(static_cast<int>(rows.size()), wb.lastRow() + 1);
  for (int r = 0; r <= wb.lastRow(); ++r) {
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      SCOPED_TRACE("cell (" + std::to_string(c) + ", " + std::to_string(r) + ")");
      const std::string& field = rows[r][c];
      const auto cell = wb.cell(c, r);
      if (!cell)
        EXPECT_EQ(field, "");
      else if (cell->kind == CellKind::Text)
        EXPECT_EQ(field, cell->text);
      else
        EXPECT_DOUBLE_EQ(std::stod(field), cell->number);
    }
  }
  EXPECT_EQ(rows[4][8], "CH2");
  EXPECT_EQ(rows[6][8], "-0.5");
}

TEST_F(WorkbookOffice, ContinuesAWorkbookLastSavedByLibreOffice) {
  const std::string csv = dir_.file("edited.csv");
  std::ofstream(csv) << "Vantrel Corp. XLS Data File,,\n"
                        "3/14/26,9:26:53 AM,edited.xls\n"
                        "2026-03-14,09:26:53,42\n"
                        ",-12.3456,1.5e-7\n";
  const std::string file = convert(csv, "xls:MS Excel 97", "xls");

  Workbook wb;
  XlsPlacement place;
  ContinueWorkbook(wb, place, file, 0);
  EXPECT_EQ(wb.sheetName(), "edited");
  EXPECT_EQ(wb.lastRow(), 3);
  EXPECT_EQ(place.startRow, 4);
  EXPECT_EQ(place.blockRow, 4);
  // Whole numbers (which may come back as integers) and fractions are numbers; date and time
  // cells come back as text.
  EXPECT_EQ(wb.cell(2, 2), (CellValue{CellKind::Number, {}, 42}));
  EXPECT_EQ(wb.cell(1, 3), (CellValue{CellKind::Number, {}, -12.3456}));
  EXPECT_EQ(wb.cell(2, 3), (CellValue{CellKind::Number, {}, 1.5e-7}));
  ASSERT_TRUE(wb.cell(0, 2));
  EXPECT_EQ(wb.cell(0, 2)->kind, CellKind::Text);
  EXPECT_EQ(wb.cell(2, 1), (CellValue{CellKind::Text, "edited.xls", 0}));

  const XlsSlotValue refs[] = {{0, -1.5}};
  WriteBlockStart(wb, place, "appended", refs);
  WriteSampleRow(wb, place, 0, {"3/14/26", "10:00:00.000", 21.5, "1310", refs});
  WriteWorkbook(wb);
  EXPECT_EQ(wb.cell(5, 7), (CellValue{CellKind::Number, {}, -1.5}));

  testing::ExpectSameCells(wb, LoadWorkbookFile(file), "FreeXL");
  if (auto byXlrd = testing::ReadWithXlrd(file)) testing::ExpectSameCells(wb, *byXlrd, "xlrd");
}

}  // namespace
}  // namespace zerin
