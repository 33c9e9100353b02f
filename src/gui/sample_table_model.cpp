#include "gui/sample_table_model.h"

#include <algorithm>

namespace zerin {

SampleTableModel::SampleTableModel(SampleTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  Reset();
}

void SampleTableModel::Reset() {
  beginResetModel();
  rows_ = table_.rowCount();
  columns_ = table_.slotCount() + 1;
  endResetModel();
}

void SampleTableModel::RowsWritten(int first, int last) {
  const int rows = table_.rowCount();
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  first = std::max(first, 0);
  last = std::min(last, rows_ - 1);
  if (first <= last) emit dataChanged(index(first, 0), index(last, columns_ - 1));
}

int SampleTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int SampleTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant SampleTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) {
    const std::string text = index.column() == 0
                                 ? table_.timeText(index.row())
                                 : table_.valueText(index.row(), index.column() - 1);
    return QString::fromStdString(text);
  }
  if (role == Qt::TextAlignmentRole && index.column() > 0)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

}  // namespace zerin
