#include "gui/string_grid_model.h"

#include <algorithm>

namespace zerin {

TStringGridModel::TStringGridModel(int columns, int rows, bool headingRow, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::max(0, columns)),
      rows_(std::max(0, rows)),
      heading_(headingRow ? 1 : 0),
      cells_(static_cast<size_t>(columns_) * rows_) {}

void TStringGridModel::SetColCount(int columns) { resize(columns, rows_); }
void TStringGridModel::SetRowCount(int rows) { resize(columns_, rows); }

void TStringGridModel::resize(int columns, int rows) {
  columns = std::max(0, columns);
  rows = std::max(0, rows);
  if (columns == columns_ && rows == rows_) return;
  beginResetModel();
  std::vector<QString> cells(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c)
      cells[static_cast<size_t>(r) * columns + c] =
          std::move(cells_[static_cast<size_t>(r) * columns_ + c]);
  cells_ = std::move(cells);
  columns_ = columns;
  rows_ = rows;
  endResetModel();
}

QString TStringGridModel::Cell(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return {};
  return cells_[static_cast<size_t>(row) * columns_ + column];
}

void TStringGridModel::SetCell(int column, int row, const QString& text) {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return;
  QString& cell = cells_[static_cast<size_t>(row) * columns_ + column];
  if (cell == text) return;
  cell = text;
  if (row < heading_) {
    emit headerDataChanged(Qt::Horizontal, column, column);
  } else {
    const QModelIndex at = index(row - heading_, column);
    emit dataChanged(at, at, {Qt::DisplayRole});
  }
}

void TStringGridModel::SetCellColour(int column, int row, const QColor& colour) {
  if (column < 0 || column >= columns_ || row < heading_ || row >= rows_) return;
  const auto key = std::make_pair(column, row);
  const auto it = colours_.find(key);
  const QColor old = it == colours_.end() ? QColor() : it->second;
  if (old == colour) return;
  if (colour.isValid()) {
    colours_[key] = colour;
  } else {
    colours_.erase(key);
  }
  const QModelIndex at = index(row - heading_, column);
  emit dataChanged(at, at, {Qt::BackgroundRole});
}

QColor TStringGridModel::CellColour(int column, int row) const {
  const auto it = colours_.find(std::make_pair(column, row));
  return it == colours_.end() ? QColor() : it->second;
}

int TStringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(0, rows_ - heading_);
}

int TStringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::BackgroundRole) {
    const QColor c = CellColour(index.column(), index.row() + heading_);
    return c.isValid() ? QVariant(c) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  return Cell(index.column(), index.row() + heading_);
}

QVariant TStringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return heading_ ? Cell(section, 0) : QVariant();
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zerin
