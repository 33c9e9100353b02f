#include "run/change_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zerin {

namespace {
constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();
}

void ChangeHistory::Reset() {
  width_ = firstWidth_;
  used_ = 0;
  for (auto& s : slots_) s.reset();
}

void ChangeHistory::Add(int g, double seconds, double change) {
  if (g < 0 || g >= kSlots || std::isnan(change) || seconds < 0) return;
  long long i = static_cast<long long>(seconds / width_);
  while (i >= kBuckets) {
    Halve();
    i = static_cast<long long>(seconds / width_);
  }
  auto& slot = slots_[static_cast<size_t>(g)];
  if (!slot) {
    slot = std::make_unique<Bucket[]>(kBuckets);
    std::fill(slot.get(), slot.get() + kBuckets, Bucket{kEmpty, kEmpty});
  }
  Bucket& b = slot[static_cast<size_t>(i)];
  const float c = static_cast<float>(change);
  if (std::isnan(b.least)) {
    b.least = b.most = c;
  } else {
    b.least = std::min(b.least, c);
    b.most = std::max(b.most, c);
  }
  used_ = std::max(used_, static_cast<int>(i) + 1);
}

// Neighbouring buckets merge; each spans twice the time.
void ChangeHistory::Halve() {
  for (auto& slot : slots_) {
    if (!slot) continue;
    for (int i = 0; i < kBuckets / 2; ++i) {
      const Bucket a = slot[2 * i], b = slot[2 * i + 1];
      Bucket m = a;
      if (std::isnan(m.least)) {
        m = b;
      } else if (!std::isnan(b.least)) {
        m.least = std::min(a.least, b.least);
        m.most = std::max(a.most, b.most);
      }
      slot[i] = m;
    }
    std::fill(slot.get() + kBuckets / 2, slot.get() + kBuckets, Bucket{kEmpty, kEmpty});
  }
  width_ *= 2;
  used_ = (used_ + 1) / 2;
}

}  // namespace zerin
