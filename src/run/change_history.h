// Each channel's change over the whole run in a bounded number of buckets (least and most per
// bucket): when the run outgrows the buckets, neighbours merge and each bucket spans twice the
// time. What the run report draws, whatever the length of the run.
#pragma once

#include <array>
#include <memory>
#include <vector>

namespace zerin {

class ChangeHistory {
 public:
  static constexpr int kBuckets = 1024;
  static constexpr int kSlots = 16 * 24;
  struct Bucket {
    float least, most;  // NaN: nothing in the bucket
  };

  explicit ChangeHistory(double firstWidthSeconds = 0.25) : firstWidth_(firstWidthSeconds) {
    Reset();
  }
  void Reset();
  // Slot g's change at `seconds` since the run started (never negative, in time order).
  void Add(int g, double seconds, double change);

  double width() const { return width_; }  // seconds per bucket
  int used() const { return used_; }       // buckets up to the last one filled
  // The buckets of slot g (kBuckets of them), or null when it has none.
  const Bucket* of(int g) const { return slots_[static_cast<size_t>(g)].get(); }

 private:
  void Halve();
  double firstWidth_;
  double width_ = 0;
  int used_ = 0;
  std::array<std::unique_ptr<Bucket[]>, kSlots> slots_;
};

}  // namespace zerin
