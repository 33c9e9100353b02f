#include "bulk/bulk_transients.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "bulk/bucket_extremes.h"
#include "bulk/bulk_file.h"
#include "bulk/bulk_index.h"
#include "bulk/bulk_reader.h"
#include "bulk/sample_power.h"

namespace zerin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNominalScanSeconds = 3.0 / 250.0;  // one scan when the stamps cannot say

class BulkTransientScan {
 public:
  BulkTransientScan(const std::string& path, TUSBOPM& meter, const BulkTransientOptions& o,
                    BulkTransientResult& result)
      : path_(path), meter_(meter), o_(o), r_(result) {
    base_.fill(kNaN);
    if (o.fromReference)
      for (int c = 0; c < 24; ++c) base_[static_cast<size_t>(c)] = o.references[c];
    taking_ = o.channels;
    if (o.monitor >= 0 && o.monitor < 24) {
      bool has = false;
      for (int c : taking_) has = has || c == o.monitor;
      if (!has) {
        taking_.push_back(o.monitor);
        std::sort(taking_.begin(), taking_.end());
      }
    }
    for (int c : taking_) mask_ |= 1u << c;
    detector_.Configure(o.thresholdDb, o.minimumMs, 24);
    detector_.onEvent = [this](const TransientEvent& e) { r_.events.push_back(e); };
  }

  void Run() {
    reader_.chunkRecords = 4;
    if (!reader_.open(path_, r_.error)) return;
    if (reader_.records() < 2) {
      r_.error = "the bulk file holds no data record";
      return;
    }
    const long long blocks = static_cast<long long>(reader_.records()) - 1;
    r_.blocks = blocks;
    const uint8_t* first = reader_.record(1);
    if (!first) return fail();
    r_.startSeconds = ReadStamp(first).seconds();
    const uint8_t* last = reader_.record(static_cast<size_t>(blocks));
    if (!last) return fail();
    const double span = ReadStamp(last).seconds() - r_.startSeconds;
    scanMs_ = 1000.0 * (blocks > 1 && span > 0 ? span / ((blocks - 1) * kScansPerBlock)
                                               : kNominalScanSeconds);
    r_.indexUsed = index_.open(path_) && index_.blocks() == blocks;
    if (r_.indexUsed) {
      extremes_ =
          std::make_unique<BucketExtremes>(meter_, taking_, false, o_.references, lastAbs_, stats_);
      if (!extremes_->takesSummaries()) r_.indexUsed = false;
    }
    bool skipped = false;
    for (long long b = 0; b < blocks;) {
      const long long span = r_.indexUsed ? Skippable(b, blocks) : 0;
      if (span > 0) {
        b += span;
        skipped = true;
        continue;
      }
      // The sample before a block read after a stretch passed over is the event's "before".
      if (skipped && b > 0 && !Feed(b - 1, kScansPerBlock - 1)) return fail();
      skipped = false;
      if (!Feed(b, 0)) return fail();
      ++b;
    }
    detector_.Finish();
  }

 private:
  void fail() {
    if (r_.error.empty()) r_.error = reader_.lastError();
    detector_.Finish();
  }

  // Feeds scans from `firstScan` on of block b; false when it cannot be read.
  bool Feed(long long b, int firstScan) {
    const uint8_t* rec = reader_.record(static_cast<size_t>(b + 1));
    if (!rec) return false;
    ++r_.blocksRead;
    std::array<double, 24> raw;
    for (int s = firstScan; s < kScansPerBlock; ++s) {
      const uint8_t* scan = rec + s * 24 * 3;
      for (int c : taking_) {
        const double p = SamplePower(meter_, c, scan + c * 3);
        double& base = base_[static_cast<size_t>(c)];
        if (!std::isnan(p) && std::isnan(base)) base = p;
        raw[static_cast<size_t>(c)] = p - base;
      }
      const long long index = b * kScansPerBlock + s;
      const double ms = static_cast<double>(index) * scanMs_;
      for (int c : o_.channels) {
        double change = raw[static_cast<size_t>(c)];
        if (o_.monitor >= 0 && c != o_.monitor) change -= raw[static_cast<size_t>(o_.monitor)];
        if (!std::isnan(change)) detector_.Feed(c, ChangeSample{ms, change, index});
      }
    }
    return true;
  }

  // The number of blocks from b on that the index shows within the threshold on every channel
  // (the largest node starting at b that does), or 0.
  long long Skippable(long long b, long long blocks) {
    if (detector_.anyOpen()) return 0;
    for (int c : taking_)
      if (std::isnan(base_[static_cast<size_t>(c)])) return 0;
    long long size = 1;
    int level = 0;
    while (level + 1 < index_.levels() && b % (size * kIndexFanOut) == 0) {
      size *= kIndexFanOut;
      ++level;
    }
    for (; level >= 0; --level, size /= kIndexFanOut) {
      if (Within(level, b / size)) return std::min(size, blocks - b);
    }
    return 0;
  }

  bool Within(int level, long long node) {
    NodeSummary s;
    if (index_.summaries(level, node, mask_, s) != BulkIndex::Entry::Ok) return false;
    if (extremes_->foldsWithin(s)) return false;
    extremes_->addSummary(s);
    extremes_->finish(ranges_);
    std::array<double, 24> lo, hi;
    for (size_t k = 0; k < taking_.size(); ++k) {
      const size_t c = static_cast<size_t>(taking_[k]);
      const BucketRange& r = ranges_[k];
      if (r.min > r.max) {  // no valid reading: nothing to judge
        lo[c] = hi[c] = 0;
        continue;
      }
      lo[c] = r.min - base_[c];
      hi[c] = r.max - base_[c];
    }
    for (int c : o_.channels) {
      double l = lo[static_cast<size_t>(c)], h = hi[static_cast<size_t>(c)];
      if (o_.monitor >= 0 && c != o_.monitor) {
        l -= hi[static_cast<size_t>(o_.monitor)];
        h -= lo[static_cast<size_t>(o_.monitor)];
      }
      if (!(l > -o_.thresholdDb && h < o_.thresholdDb)) return false;
    }
    return true;
  }

  const std::string& path_;
  TUSBOPM& meter_;
  const BulkTransientOptions& o_;
  BulkTransientResult& r_;
  std::vector<int> taking_;  // the channels and the monitor
  uint32_t mask_ = 0;
  std::array<double, 24> base_;
  double scanMs_ = kNominalScanSeconds * 1000;
  TransientDetector detector_;
  BulkFileReader reader_;
  BulkIndex index_;
  std::unique_ptr<BucketExtremes> extremes_;
  std::vector<BucketRange> ranges_;
  std::array<double, 24> lastAbs_{};
  TStats stats_{};
};

}  // namespace

BulkTransientResult FindBulkTransients(const std::string& bulkPath, TUSBOPM& meter,
                                       const BulkTransientOptions& options) {
  BulkTransientResult result;
  BulkTransientScan(bulkPath, meter, options, result).Run();
  return result;
}

}  // namespace zerin
