#include "measurement/sample_table.h"

#include <cstdio>
#include <limits>

namespace zerin {

void SampleTable::setColumns(int slots) {
  slots_ = slots < 0 ? 0 : slots;
  rowCount_ = 0;
  times_.clear();
  values_.clear();
}

void SampleTable::setRowCount(int rows) {
  if (rows < 0) rows = 0;
  ensureRow(rows - 1);
  rowCount_ = rows;
}

void SampleTable::ensureRow(int row) {
  if (row < 0) return;
  if (static_cast<int>(times_.size()) <= row) {
    size_t want = times_.size() < 1024 ? 1024 : times_.size() * 2;
    while (want <= static_cast<size_t>(row)) want *= 2;
    times_.resize(want, -1);
  }
  if (row < kValueRows && static_cast<int64_t>(values_.size()) <= int64_t{row} * slots_) {
    size_t rows = values_.size() / (slots_ ? slots_ : 1);
    size_t want = rows < 256 ? 256 : rows * 2;
    while (want <= static_cast<size_t>(row)) want *= 2;
    if (want > static_cast<size_t>(kValueRows)) want = kValueRows;
    values_.resize(want * slots_, std::numeric_limits<float>::quiet_NaN());
  }
}

void SampleTable::setTime(int row, int32_t msOfDay) {
  if (row < 0) return;
  ensureRow(row);
  times_[row] = msOfDay;
}

int32_t SampleTable::time(int row) const {
  return row >= 0 && row < static_cast<int>(times_.size()) ? times_[row] : -1;
}

std::string SampleTable::timeText(int row) const {
  const int32_t t = time(row);
  if (t < 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%.3d", t / 3600000, t / 60000 % 60,
                t / 1000 % 60, t % 1000);
  return text;
}

void SampleTable::setValue(int row, int slot, double value) {
  if (row < 0 || row >= kValueRows || slot < 0 || slot >= slots_) return;
  ensureRow(row);
  values_[static_cast<size_t>(row) * slots_ + slot] = static_cast<float>(value);
}

float SampleTable::value(int row, int slot) const {
  const size_t at = static_cast<size_t>(row) * slots_ + slot;
  if (row < 0 || slot < 0 || slot >= slots_ || at >= values_.size())
    return std::numeric_limits<float>::quiet_NaN();
  return values_[at];
}

std::string SampleTable::valueText(int row, int slot) const {
  const float v = value(row, slot);
  if (std::isnan(v)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%8.3f", v);
  return text;
}

size_t SampleTable::bytesUsed() const {
  return times_.capacity() * sizeof(int32_t) + values_.capacity() * sizeof(float);
}

}  // namespace zerin
