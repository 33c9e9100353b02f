// The data table's storage: one row per sample, a time stamp and one value per slot, held as
// compact numbers (4-byte floats, NaN = empty cell) rather than text. Rows from 32000 on keep
// only their time stamps. Rows live in blocks of fixed size that never move: a growing table
// adds a block, it never copies the rows it holds (a copy of a table of 384 slots would stall
// the cycle that grows it for a tenth of a second).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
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
  static constexpr int kBlockRows = 256;  // rows of one block (values and time stamps)
  void ensureRow(int row);
  int slots_ = 0;
  int rowCount_ = 0;
  std::vector<std::unique_ptr<int32_t[]>> times_;  // kBlockRows stamps each
  std::vector<std::unique_ptr<float[]>> values_;   // kBlockRows rows each, row-major
};

}  // namespace zerin
