#include "storage/workbook.h"

#include <algorithm>
#include <cmath>

#include "storage/workbook_error.h"
#include "storage/workbook_text.h"

namespace zerin {

Workbook::Workbook(const Workbook& other)
    : fileName_(other.fileName_),
      sheetName_(other.sheetName_),
      rows_(other.rows_),
      cellCount_(other.cellCount_),
      textIds_(other.textIds_),
      texts_(other.texts_.size()) {
  // The copied table has new nodes: point the ids at them.
  for (const auto& [text, id] : textIds_) texts_[id] = &text;
}

Workbook& Workbook::operator=(const Workbook& other) {
  if (this != &other) *this = Workbook(other);
  return *this;
}

void Workbook::checkCell(int col, int row) {
  if (col >= 0 && col < kXlsColumns && row >= 0 && row < kXlsRows) return;
  throw WorkbookError("Cell " + CellName(col, row) +
                      " lies outside an Excel 97 sheet, which ends at column IV (256 columns) "
                      "and row 65536.");
}

void Workbook::setSheetName(std::string_view name) {
  if (name.empty() || Utf16Length(name) > 31 ||
      name.find_first_of(":\\/?*[]") != std::string_view::npos)
    throw WorkbookError("\"" + std::string(name) + "\" cannot name an Excel 97 sheet.");
  sheetName_ = name;
}

void Workbook::clear() {
  sheetName_ = kDefaultSheetName;
  rows_.clear();
  cellCount_ = 0;
  textIds_.clear();
  texts_.clear();
}

Cell& Workbook::place(int col, int row) {
  checkCell(col, row);
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  auto& cells = rows_[static_cast<size_t>(row)];
  const auto c = static_cast<uint16_t>(col);
  // Rows fill from left to right, so the common case is an append.
  if (cells.empty() || cells.back().col < c) {
    ++cellCount_;
    return cells.emplace_back(Cell{.col = c});
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), c,
                             [](const Cell& cell, uint16_t v) { return cell.col < v; });
  if (it != cells.end() && it->col == c) return *it;
  ++cellCount_;
  return *cells.insert(it, Cell{.col = c});
}

uint32_t Workbook::intern(std::string_view text) {
  auto [it, added] = textIds_.try_emplace(std::string(text), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(&it->first);
  return it->second;
}

void Workbook::setText(int col, int row, std::string_view text) {
  checkCell(col, row);
  if (text.empty()) {
    erase(col, row);
    return;
  }
  if (Utf16Length(text) > kXlsMaxText)
    throw WorkbookError("The text for cell " + CellName(col, row) + " is longer than " +
                        std::to_string(kXlsMaxText) + " characters.");
  const uint32_t id = intern(text);
  Cell& cell = place(col, row);
  cell.kind = CellKind::Text;
  cell.text = id;
  cell.number = 0;
}

void Workbook::setNumber(int col, int row, double value) {
  if (!std::isfinite(value)) {
    setText(col, row, std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF"));
    return;
  }
  Cell& cell = place(col, row);
  cell.kind = CellKind::Number;
  cell.number = value;
  cell.text = 0;
}

void Workbook::erase(int col, int row) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  auto& cells = rows_[static_cast<size_t>(row)];
  auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.col == col; });
  if (it == cells.end()) return;
  cells.erase(it);
  --cellCount_;
  while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
}

std::optional<CellValue> Workbook::cell(int col, int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return std::nullopt;
  for (const Cell& c : rows_[static_cast<size_t>(row)]) {
    if (c.col != col) continue;
    if (c.kind == CellKind::Text) return CellValue{CellKind::Text, text(c.text), 0};
    return CellValue{CellKind::Number, {}, c.number};
  }
  return std::nullopt;
}

}  // namespace zerin
