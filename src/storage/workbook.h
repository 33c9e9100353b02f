// The workbook in memory: one sheet of text and number cells addressed (column, row), both
// counted from 0, within the bounds of an Excel 97 sheet. Reading and writing files is done by
// workbook_file.h; the layout of a data file by workbook_layout.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zerin {

// Excel 97 sheet bounds.
inline constexpr int kXlsColumns = 256;
inline constexpr int kXlsRows = 65536;
// Longest text a cell takes, in UTF-16 code units. Excel itself allows more, but FreeXL (which
// reads workbooks back when a file is continued) follows a string across at most two records.
inline constexpr size_t kXlsMaxText = 8192;
inline constexpr std::string_view kDefaultSheetName = "Sheet1";

enum class CellKind : uint8_t { Text, Number };

// One stored cell. Text is kept once in the workbook's string table and referred to by `text`.
struct Cell {
  double number = 0;
  uint32_t text = 0;
  uint16_t col = 0;
  CellKind kind = CellKind::Number;
};

// A cell's content as a caller sees it.
struct CellValue {
  CellKind kind = CellKind::Number;
  std::string text;
  double number = 0;
  bool operator==(const CellValue&) const = default;
};

class Workbook {
 public:
  Workbook() = default;
  Workbook(const Workbook& other);
  Workbook& operator=(const Workbook& other);
  Workbook(Workbook&&) noexcept = default;
  Workbook& operator=(Workbook&&) noexcept = default;

  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string path) { fileName_ = std::move(path); }

  const std::string& sheetName() const { return sheetName_; }
  // Throws WorkbookError for a name Excel refuses (empty, longer than 31, or with : \ / ? * [ ]).
  void setSheetName(std::string_view name);

  // An empty workbook with its one sheet "Sheet1". The file name stays.
  void clear();

  // Setting a cell replaces whatever it held. Cells outside the sheet throw WorkbookError and
  // leave the workbook as it was. An empty text empties the cell (Excel 97 readers do not all
  // accept an empty string); a number that is not finite is stored as the text "NaN", "INF" or
  // "-INF" (Excel 97 has no such numbers).
  void setText(int col, int row, std::string_view text);
  void setNumber(int col, int row, double value);
  void erase(int col, int row);

  std::optional<CellValue> cell(int col, int row) const;

  // The highest row index that holds a cell; -1 when the sheet is empty.
  int lastRow() const { return static_cast<int>(rows_.size()) - 1; }
  bool empty() const { return rows_.empty(); }
  size_t cellCount() const { return cellCount_; }

  // Throws WorkbookError when (col, row) lies outside an Excel 97 sheet.
  static void checkCell(int col, int row);

  // For the file writer: the cells of a row in ascending column, and the text of a string id.
  std::span<const Cell> row(int r) const { return rows_[static_cast<size_t>(r)]; }
  const std::string& text(uint32_t id) const { return *texts_[id]; }
  size_t textCount() const { return texts_.size(); }

 private:
  Cell& place(int col, int row);
  uint32_t intern(std::string_view text);

  std::string fileName_;
  std::string sheetName_{kDefaultSheetName};
  std::vector<std::vector<Cell>> rows_;
  size_t cellCount_ = 0;
  // String table: node-based map for lookup, vector of stable pointers for access by id.
  std::unordered_map<std::string, uint32_t> textIds_;
  std::vector<const std::string*> texts_;
};

}  // namespace zerin
