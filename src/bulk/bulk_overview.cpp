#include "bulk/bulk_overview.h"

#include <sys/stat.h>

#include <algorithm>

#include "bulk/bulk_view.h"
#include "bulk/bulk_window.h"

namespace zerin {

int64_t FileChangeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool BulkOverview::describes(const std::string& path) const {
  struct stat st {};
  return width > 0 && path == file && ::stat(path.c_str(), &st) == 0 &&
         static_cast<uint64_t>(st.st_size) == size && FileChangeNs(st) == changedNs;
}

long long OverviewWidth(const BulkHeader& header, long long blocks, double& endMinutes) {
  endMinutes = WholeRunWindow(header).endMinutes();
  if (!(endMinutes > 0) || blocks < 1) return 0;
  const long long width = BucketWidth(endMinutes, BucketOf(blocks, HeaderLengthMinutes(header)));
  return width >= 16 * kScansPerBlock ? width : 0;
}

void OverviewPieces::add(long long bucket, const NodeSummary& s) {
  if (!pieces_.empty() && pieces_.back().bucket == bucket) {
    pieces_.back().sum.append(s);
    return;
  }
  if (pieces_.size() == kMostPieces) {
    overflow_ = true;
    return;
  }
  Piece& p = pieces_.emplace_back();
  p.bucket = bucket;
  p.sum.assign(s);
}

void OverviewPieces::take(long long block, const uint8_t* record, const NodeSummary& summary) {
  const long long first = block * kScansPerBlock, end = first + kScansPerBlock;
  long long bucket = first / width_;
  if ((end - 1) / width_ == bucket) {
    add(bucket, summary);
    return;
  }
  // A bucket boundary inside the block: each part of it to its bucket.
  for (; bucket * width_ < end; ++bucket) {
    const long long from = std::max(first, bucket * width_),
                    to = std::min(end, (bucket + 1) * width_);
    SummarizeBlock(record, static_cast<int>(from - first), static_cast<int>(to - from), part_);
    add(bucket, part_);
  }
}

bool AddPieces(BulkOverview& overview, const OverviewPieces& pieces) {
  if (pieces.overflow_) return false;
  for (const auto& p : pieces.pieces_) {
    const long long last = static_cast<long long>(overview.buckets.size()) - 1;
    if (p.bucket == last) {
      overview.buckets.back().append(p.sum);
    } else if (p.bucket == last + 1) {
      overview.buckets.emplace_back().assign(p.sum);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace zerin
