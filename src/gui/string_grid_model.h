// A grid of texts addressed as (column, row), the way the window's string grids are written.
// With a heading row, grid row 0 is what the view's horizontal header shows and grid row r is
// view row r - 1, so the heading stays fixed and its columns can be resized by the operator.
// Changing the size keeps the cells that remain inside it.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace zerin {

class TStringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TStringGridModel(int columns, int rows, bool headingRow, QObject* parent = nullptr);

  int ColCount() const { return columns_; }
  int RowCount() const { return rows_; }
  void SetColCount(int columns);
  void SetRowCount(int rows);
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  // The background of a cell (below the heading); an invalid colour = the view's own.
  void SetCellColour(int column, int row, const QColor& colour);
  QColor CellColour(int column, int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void resize(int columns, int rows);
  int columns_;
  int rows_;
  int heading_;                                    // 1 with a heading row, else 0
  std::vector<QString> cells_;                     // row-major
  std::map<std::pair<int, int>, QColor> colours_;  // (column, row) -> background
};

}  // namespace zerin
