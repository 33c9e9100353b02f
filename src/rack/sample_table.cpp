#include "rack/sample_table.h"

#include <algorithm>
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
  const size_t block = static_cast<size_t>(row / kBlockRows);
  while (times_.size() <= block) {
    times_.push_back(std::make_unique<int32_t[]>(kBlockRows));
    std::fill_n(times_.back().get(), kBlockRows, -1);
  }
  if (row >= kValueRows || slots_ == 0) return;
  while (values_.size() <= block) {
    const size_t n = static_cast<size_t>(kBlockRows) * slots_;
    values_.push_back(std::make_unique<float[]>(n));
    std::fill_n(values_.back().get(), n, std::numeric_limits<float>::quiet_NaN());
  }
}

void SampleTable::setTime(int row, int32_t msOfDay) {
  if (row < 0) return;
  ensureRow(row);
  times_[row / kBlockRows][row % kBlockRows] = msOfDay;
}

int32_t SampleTable::time(int row) const {
  if (row < 0 || static_cast<size_t>(row / kBlockRows) >= times_.size()) return -1;
  return times_[row / kBlockRows][row % kBlockRows];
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
  values_[row / kBlockRows][static_cast<size_t>(row % kBlockRows) * slots_ + slot] =
      static_cast<float>(value);
}

float SampleTable::value(int row, int slot) const {
  if (row < 0 || slot < 0 || slot >= slots_ ||
      static_cast<size_t>(row / kBlockRows) >= values_.size())
    return std::numeric_limits<float>::quiet_NaN();
  return values_[row / kBlockRows][static_cast<size_t>(row % kBlockRows) * slots_ + slot];
}

std::string SampleTable::valueText(int row, int slot) const {
  const float v = value(row, slot);
  if (std::isnan(v)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%8.3f", v);
  return text;
}

size_t SampleTable::bytesUsed() const {
  return times_.size() * kBlockRows * sizeof(int32_t) +
         values_.size() * kBlockRows * static_cast<size_t>(slots_) * sizeof(float) +
         (times_.capacity() + values_.capacity()) * sizeof(void*);
}

}  // namespace zerin
