// The data table seen through a view: column 0 the time stamp of a sample, column g + 1 the
// value of slot g. Cells are formatted when the view asks for them; nothing is stored per cell.
// The view shows the latest rows the table keeps; each row is headed by its sample number.
#pragma once

#include <QAbstractTableModel>

#include "rack/sample_table.h"

namespace zerin {

class SampleTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SampleTableModel(SampleTable& table, QObject* parent = nullptr);

  // The table's size or whole content changed (new columns, cleared).
  void Reset();
  // Rows first..last were written; rows the table gained since the last call are announced.
  void RowsWritten(int first, int last);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  SampleTable& table_;
  int first_ = 0;  // the table row shown first
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace zerin
