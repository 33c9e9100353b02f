// The min/max index beside a bulk file ("run.bin" -> "run.bin.idx"): per data block and
// channel the summary of its 50 readings (block_summary.h), and coarser levels, each node
// summarising 16 nodes of the level below, up to one node for the whole run; per node also the
// largest time stamp below it, so a window's first and last record are found without reading
// the records before them. The analysis view then reads only the nodes that cover its buckets
// and the records where a bucket boundary falls inside a block.
//
// Per node of level 0: its stamp (4 bytes as in the record), then per channel 13 bytes: the
// smallest and largest ADC value of up to two classes (gain | high << 3), the last valid ADC
// value and which class it is in, the classes (0xFF: none; 0xFE: more than two, the view then
// reads the block itself), the invalid count and the lead flag. Per node of levels 1 and up:
// the largest stamp, then per channel 28 bytes: up to four classes with their min and max
// (more: the view takes the level below), the invalid count (32-bit), the last ADC value, its
// gain and the lead flag. The file's layout is in index_format.h; every page of it is
// checksummed.
// An index is used only when its header, its page table and each page it reads check out and
// it describes the bulk file beside it (size, blocks, fingerprint of sampled records, not
// older than the file); anything else is rebuilt from the bulk file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bulk/block_summary.h"
#include "bulk/bulk_file.h"

namespace zerin {

struct BulkOverview;

inline constexpr const char* kBulkIndexSuffix = ".idx";
inline constexpr int kIndexFanOut = 16;

std::string BulkIndexPath(const std::string& bulkPath);

struct BulkIndexBuild {
  bool stampsPlausible = true;  // false: record `badRecord` holds no time stamp
  long long badRecord = 0;
  bool readError = false;  // the bulk file could not be read to its end (`error` says why)
  bool written = false;    // the index is beside the file
  std::string error;       // why it could not be read or written
};

// Reads every record of the bulk file once and writes its index beside it (through a
// temporary file that replaces an earlier index in one step; index_builder.h). The stamps are
// checked on the way (an index is written only for a file whose stamps are all plausible).
// `progress(done, total)` is told the records read now and then (a number that is a multiple of
// 64); false from it cancels. With `overview`, the whole run's drawing is made ready on the way
// (bulk_overview.h; its width stays 0 when none is worth making or the file did not allow it).
BulkIndexBuild BuildBulkIndex(const std::string& bulkPath,
                              const std::function<bool(long long, long long)>& progress = nullptr,
                              BulkOverview* overview = nullptr);

// Recomputes the checksums of index bytes (page table, header) for tools and tests that edit
// an index; false when the bytes do not have an index's shape.
bool SealBulkIndex(std::vector<uint8_t>& bytes);

// Save's companion: the index of `from` copied beside `to` (a copy of the bulk file), when
// there is one; an index already beside `to` is replaced or, without one to copy, removed.
void CopyBulkIndex(const std::string& from, const std::string& to);

class BulkIndex {
 public:
  BulkIndex() = default;
  ~BulkIndex();
  BulkIndex(const BulkIndex&) = delete;
  BulkIndex& operator=(const BulkIndex&) = delete;

  // The index beside `bulkPath`, when it is whole and describes that file as it is now.
  bool open(const std::string& bulkPath);
  // The same for index bytes in memory (not owned; they must outlive the object) describing a
  // bulk file of `bulkSize` bytes whose content fingerprint is `fingerprint`.
  bool openBytes(const uint8_t* data, size_t size, uint64_t bulkSize, uint64_t fingerprint);
  void close();
  bool isOpen() const { return data_ != nullptr || fd_ >= 0; }

  long long blocks() const { return blocks_; }
  int levels() const { return static_cast<int>(nodes_.size()); }
  long long nodes(int level) const { return nodes_[level]; }
  // A page the index read did not match its checksum: nothing more is read from it.
  bool damaged() const { return damaged_; }

  enum class Entry { Ok, Mixed, Damaged };
  // The largest stamp in seconds of a node (level 0: the block's stamp).
  Entry stampSeconds(int level, long long node, double& seconds);
  // The summary of channel c over a node; Mixed: more classes than the node keeps (the level
  // below, or at level 0 the block itself, has them).
  Entry summary(int level, long long node, int channel, ChannelSummary& out);
  // The same for the channels of mask `channels` at once, in `out` (other channels are left
  // out of it): Mixed when any of them is.
  Entry summaries(int level, long long node, uint32_t channels, NodeSummary& out);
  // The first block at or after `from` (0-based) for which pred(stamp seconds) holds; -1 when
  // none does, -2 when the index is damaged. `pred` must hold for a node's largest stamp when
  // it holds for any stamp below it (a test "stamp >= x" or "stamp - 1 > x").
  template <class Pred>
  long long findFirst(long long from, Pred pred);

 private:
  // The pages of one level read last (a file opened by open()).
  struct Window {
    std::vector<uint8_t> bytes;
    size_t first = 0;  // body page of bytes[0]
    size_t pages = 0;
    size_t run = 4;  // pages read the last time
  };
  static bool readAt(int fd, uint8_t* to, size_t bytes, size_t at);
  bool adopt(const uint8_t* header, const uint8_t* table, size_t size, uint64_t bulkSize,
             uint64_t fingerprint);
  const uint8_t* node(int level, long long i);
  const uint8_t* fetch(int level, size_t at, size_t bytes);
  bool checkPage(size_t page);
  Entry decode(int level, const uint8_t* node, int channel, ChannelSummary& out);
  bool pageMatches(size_t page, const uint8_t* bytes);

  int fd_ = -1;                     // open(): the index file, read page by page
  std::vector<uint8_t> head_;       // ... its header and page table, side by side
  std::vector<Window> windows_;     // ... one per level
  const uint8_t* data_ = nullptr;   // openBytes(): the whole index in memory
  std::vector<uint64_t> verified_;  // ... one bit per body page checked
  const uint8_t* table_ = nullptr;  // the page table
  size_t size_ = 0;
  long long blocks_ = 0;
  std::vector<long long> nodes_;
  std::vector<size_t> sections_;
  size_t bodyAt_ = 0;
  size_t bodyBytes_ = 0;
  bool damaged_ = false;
};

// Fingerprint of a bulk file's content: its size, block count, the header's first five bytes
// and 16 records spread over the run. False when the file cannot be read.
bool BulkFingerprint(const std::string& bulkPath, uint64_t& fingerprint, uint64_t& size);

template <class Pred>
long long BulkIndex::findFirst(long long from, Pred pred) {
  if (from < 0 || from >= blocks_) return -1;
  // Up: the remaining siblings of `from` at each level; down: into the first node that holds.
  long long i = from;
  int level = 0;
  for (;;) {
    const long long end = std::min(nodes_[level], (i / kIndexFanOut + 1) * kIndexFanOut);
    long long hit = -1;
    for (long long k = i; k < end; ++k) {
      double s = 0;
      if (stampSeconds(level, k, s) == Entry::Damaged) return -2;
      if (pred(s)) {
        hit = k;
        break;
      }
    }
    if (hit >= 0) {
      i = hit;
      break;
    }
    if (end >= nodes_[level]) return -1;
    i = end / kIndexFanOut;
    ++level;
    if (level >= levels()) return -1;
  }
  while (level > 0) {
    --level;
    const long long first = i * kIndexFanOut;
    const long long end = std::min(nodes_[level], first + kIndexFanOut);
    long long hit = -1;
    for (long long k = first; k < end; ++k) {
      double s = 0;
      if (stampSeconds(level, k, s) == Entry::Damaged) return -2;
      if (pred(s)) {
        hit = k;
        break;
      }
    }
    if (hit < 0) return -2;  // a node's largest stamp that none below it reaches
    i = hit;
  }
  return i;
}

}  // namespace zerin
