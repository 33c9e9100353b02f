// The data table's storage: one row per sample, a time stamp and one value per slot, held as
// compact numbers (4-byte floats, NaN = empty cell) rather than text. The table keeps the latest
// kValueRows samples (and at most one block more): older rows are dropped block by block, so a
// run of days holds no more than one of a few minutes. Rows live in blocks of fixed size that
// never move: a growing table adds a block, or reuses the one it drops, and never copies the
// rows it holds (a copy of a table of 384 slots would stall the cycle that grows it for a tenth
// of a second).
#pragma once

#include <algorithm>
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
  // The oldest row still held; rows below it have scrolled out and read as empty.
  int firstRow() const { return firstBlock_ * kBlockRows; }
  // The oldest of the latest kValueRows rows: where a view of the table starts.
  int firstShownRow() const { return std::max(firstRow(), rowCount_ - kValueRows); }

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
  void addBlock();
  bool held(int row) const;
  int slots_ = 0;
  int rowCount_ = 0;
  int firstBlock_ = 0;                             // the block number of times_[0] and values_[0]
  std::vector<std::unique_ptr<int32_t[]>> times_;  // kBlockRows stamps each
  std::vector<std::unique_ptr<float[]>> values_;   // kBlockRows rows each, row-major (one per
                                                   // block of times_ while there are slots)
};

}  // namespace zerin
