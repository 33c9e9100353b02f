#include "rack/sample_table.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zerin {

void SampleTable::setColumns(int slots) {
  slots_ = slots < 0 ? 0 : slots;
  rowCount_ = 0;
  firstBlock_ = 0;
  times_.clear();
  values_.clear();
}

void SampleTable::setRowCount(int rows) {
  if (rows < 0) rows = 0;
  ensureRow(rows - 1);
  rowCount_ = rows;
}

bool SampleTable::held(int row) const {
  return row >= firstRow() && static_cast<size_t>(row / kBlockRows - firstBlock_) < times_.size();
}

// One block more at the end. Once the blocks before the new one hold kValueRows rows without
// the oldest, the oldest is dropped and its memory serves as the new block.
void SampleTable::addBlock() {
  const size_t values = static_cast<size_t>(kBlockRows) * slots_;
  std::unique_ptr<int32_t[]> times;
  std::unique_ptr<float[]> cells;
  if (static_cast<int>(times_.size() - 1) * kBlockRows >= kValueRows) {
    times = std::move(times_.front());
    times_.erase(times_.begin());
    if (!values_.empty()) {
      cells = std::move(values_.front());
      values_.erase(values_.begin());
    }
    ++firstBlock_;
  }
  if (!times) times = std::make_unique<int32_t[]>(kBlockRows);
  std::fill_n(times.get(), kBlockRows, -1);
  times_.push_back(std::move(times));
  if (slots_ == 0) return;
  if (!cells) cells = std::make_unique<float[]>(values);
  std::fill_n(cells.get(), values, std::numeric_limits<float>::quiet_NaN());
  values_.push_back(std::move(cells));
}

void SampleTable::ensureRow(int row) {
  if (row < 0) return;
  while (row / kBlockRows >= firstBlock_ + static_cast<int>(times_.size())) addBlock();
}

void SampleTable::setTime(int row, int32_t msOfDay) {
  if (row < firstRow()) return;
  ensureRow(row);
  times_[row / kBlockRows - firstBlock_][row % kBlockRows] = msOfDay;
}

int32_t SampleTable::time(int row) const {
  if (!held(row)) return -1;
  return times_[row / kBlockRows - firstBlock_][row % kBlockRows];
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
  if (row < firstRow() || slot < 0 || slot >= slots_) return;
  ensureRow(row);
  values_[row / kBlockRows - firstBlock_][static_cast<size_t>(row % kBlockRows) * slots_ + slot] =
      static_cast<float>(value);
}

float SampleTable::value(int row, int slot) const {
  if (slot < 0 || slot >= slots_ || !held(row)) return std::numeric_limits<float>::quiet_NaN();
  return values_[row / kBlockRows - firstBlock_]
                [static_cast<size_t>(row % kBlockRows) * slots_ + slot];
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
