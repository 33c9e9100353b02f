// The data table's storage: one row per sample, a time stamp and one value per slot, held as
// compact numbers (4-byte floats, NaN = empty cell) rather than text. Rows from 32000 on keep
// only their time stamps.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zerin {

class SampleTable {
 public:
  static constexpr int kValueRows = 32000;

  void setColumns(int slots);  // clears the table
  int slotCount() const { return slots_; }
  int rowCount() const { return rowCount_; }
  void setRowCount(int rows);

  // Time stamp of a row, milliseconds since midnight (-1 = none).
  void setTime(int row, int32_t msOfDay);
  int32_t time(int row) const;
  std::string timeText(int row) const;  // "%.2d:%.2d:%.2d.%.3d" or empty

  void setValue(int row, int slot, double value);
  float value(int row, int slot) const;            // NaN when empty
  std::string valueText(int row, int slot) const;  // "%8.3f" or empty

  size_t bytesUsed() const;

 private:
  void ensureRow(int row);
  int slots_ = 0;
  int rowCount_ = 0;
  std::vector<int32_t> times_;
  std::vector<float> values_;  // row-major, kValueRows rows at most
};

}  // namespace zerin
