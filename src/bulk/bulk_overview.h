// The whole run drawn at the panel's own bucket width, made ready by the pass that checks a bulk
// file when it is loaded without an index: per bucket the summary of its readings, as the index
// and the records would give them. The first "Update Graph" of the whole run after such a load
// then only converts the buckets' extremes; any other window (or a file changed since) is drawn
// from the index as usual.
//
// The pass gathers it chunk by chunk on whichever thread reads the chunk (OverviewPieces: the
// buckets' parts within the chunk, a block that a bucket boundary cuts summarised in its parts);
// the chunks' pieces then join in order (AddPieces).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bulk/block_summary.h"
#include "bulk/bulk_file.h"

struct stat;

namespace zerin {

// A file's time of last change in nanoseconds, as its status gives it.
int64_t FileChangeNs(const struct stat& st);

struct BulkOverview {
  // The file it describes, as it was: path, size and time of its last change.
  std::string file;
  uint64_t size = 0;
  int64_t changedNs = 0;
  double endMinutes = 0;  // the window: 0 .. the header's test length
  long long width = 0;    // scans per bucket (0: no overview)
  long long scans = 0;    // the run's scans, all drawn
  // The complete buckets in order, then the part bucket when `scans` is not a multiple of
  // `width`; the pass that makes them adds them one by one.
  std::vector<NodeSummary> buckets;
  std::array<uint8_t, 72> lastScan{};  // the run's last scan

  // Made for `path` as it is now (and for the whole-run window of the panel's rule).
  bool describes(const std::string& path) const;
};

// The whole-run window of a file with `header` and `blocks` blocks: its end (`endMinutes`) and
// the panel's bucket width for it; 0 when an overview is not worth making (buckets of fewer than
// 16 blocks: the index draws those about as fast).
long long OverviewWidth(const BulkHeader& header, long long blocks, double& endMinutes);

// The part of the buckets that one chunk of blocks holds.
class OverviewPieces {
 public:
  static constexpr size_t kMostPieces = 80;  // of a 1024-block chunk in buckets of 16 blocks
  void clear(long long width) {
    width_ = width;
    pieces_.clear();
    pieces_.reserve(kMostPieces);  // (made as they are needed)
    overflow_ = false;
  }
  // Whether a bucket boundary falls inside blocks first .. first + count - 1.
  bool cuts(long long first, int count) const {
    return first * 50 / width_ != ((first + count) * 50 - 1) / width_;
  }
  // Block `block` (its record and its summary), after the blocks already taken.
  void take(long long block, const uint8_t* record, const NodeSummary& summary);
  // Blocks from `first` on that no bucket boundary cuts, by their summary, after those taken.
  void take(long long first, const NodeSummary& summary) { add(first * 50 / width_, summary); }
  bool overflow() const { return overflow_; }

 private:
  friend bool AddPieces(BulkOverview& overview, const OverviewPieces& pieces);
  void add(long long bucket, const NodeSummary& s);
  struct Piece {
    long long bucket = 0;
    NodeSummary sum;
  };
  long long width_ = 0;
  std::vector<Piece> pieces_;
  bool overflow_ = false;
  NodeSummary part_;
};

// The pieces of the next chunk into the overview's buckets, which it continues or adds. False
// when they do not follow on.
bool AddPieces(BulkOverview& overview, const OverviewPieces& pieces);

}  // namespace zerin
