#include "gui/sample_table_model.h"

#include <algorithm>

namespace zerin {

SampleTableModel::SampleTableModel(SampleTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  Reset();
}

void SampleTableModel::Reset() {
  beginResetModel();
  first_ = table_.firstShownRow();
  rows_ = table_.rowCount() - first_;
  columns_ = table_.slotCount() + 1;
  endResetModel();
}

// Rows that scrolled out of the table leave the view at the top, new ones come in at the end.
void SampleTableModel::RowsWritten(int first, int last) {
  const int shown = table_.firstShownRow();
  if (shown > first_) {
    const int drop = std::min(shown - first_, rows_);
    if (drop > 0) {
      beginRemoveRows({}, 0, drop - 1);
      rows_ -= drop;
      first_ = shown;
      endRemoveRows();
    }
    first_ = shown;
  }
  const int rows = table_.rowCount() - first_;
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, std::max(rows, 0), rows_ - 1);
    rows_ = std::max(rows, 0);
    endRemoveRows();
  }
  first = std::max(first - first_, 0);
  last = std::min(last - first_, rows_ - 1);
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
    const int row = first_ + index.row();
    const std::string text =
        index.column() == 0 ? table_.timeText(row) : table_.valueText(row, index.column() - 1);
    return QString::fromStdString(text);
  }
  if (role == Qt::TextAlignmentRole && index.column() > 0)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

// Each row is headed by its sample's own number, also once older rows have scrolled out.
QVariant SampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return first_ + section + 1;
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zerin
