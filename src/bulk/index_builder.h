// The min/max index written block by block as the blocks come: from a capture as it appends
// each record, or from a pass over a bulk file (BuildBulkIndex). Level 0 goes into a temporary
// file beside the bulk file as it grows; the coarser levels, one node per 16 below, are kept
// in their own unnamed scratch files until the run's length is known. finish() then puts the
// levels in place, writes the page table and the header (with the fingerprint of the finished
// bulk file) and puts the index in place of any earlier one, in one step. Nothing is trusted
// before that: a run that ends any other way leaves no index of it.
// Memory stays flat: a few pages per level and one summary per level being gathered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bulk/block_summary.h"

namespace zerin {

// Bytes of a block's level-0 node (EncodeBlockNode).
size_t BlockNodeBytes();
// A block's level-0 node from its record (for the stamp) and its summary.
void EncodeBlockNode(const uint8_t* record, const NodeSummary& summary, uint8_t* node);

// Up to 16 consecutive blocks made ready together, apart from the builder (on another thread):
// the summary of them all with their largest stamp, which is what the level-1 node they belong
// to gathers of them.
struct BlockRun {
  int blocks = 0;
  NodeSummary summary;
  double maxSeconds = -1;
  uint8_t maxStamp[4] = {};
};
class BulkIndexBuilder {
 public:
  BulkIndexBuilder() = default;
  ~BulkIndexBuilder();
  BulkIndexBuilder(const BulkIndexBuilder&) = delete;
  BulkIndexBuilder& operator=(const BulkIndexBuilder&) = delete;

  // Starts the index of the bulk file `bulkPath` (an earlier index of it stays until finish).
  // False with `error` when its temporary file cannot be made.
  bool begin(const std::string& bulkPath, std::string& error);
  bool active() const { return fd_ >= 0; }
  long long blocks() const { return blocks_; }

  // The next data record of the bulk file.
  void add(const uint8_t* record);
  // The same, already summarised: `node` is its level-0 node (EncodeBlockNode), `summary` what
  // it was made from.
  void add(const uint8_t* node, const NodeSummary& summary);
  // Blocks whose level-0 nodes fill whole pages: writeNodes() takes runs of blocks starting at
  // multiples of it.
  static constexpr size_t kPageBlocks = 1024;
  // The level-0 nodes of `count` (at most kPageBlocks) blocks from block `first` (a multiple
  // of kPageBlocks) on, in `nodes` (room for whole pages: the last one is padded there), written
  // straight to their place, and their pages' checksums into `hashes`. Safe from any thread,
  // for different blocks at once; false when they could not be written.
  bool writeNodes(long long first, size_t count, uint8_t* nodes, uint64_t* hashes) const;
  // Then those blocks, in order: `hashes` as writeNodes gave them, `runs` the runs of 16 blocks
  // they make (the last may be shorter).
  void addWritten(long long first, size_t count, const uint64_t* hashes, const BlockRun* runs);

  // The bulk file is complete, its header included: the index goes beside it. False with
  // `error` (and no index left) when it could not be written or a record's stamp was not
  // plausible.
  bool finish(std::string& error);
  // Drops what was written; an earlier index beside the bulk file stays as it is.
  void abandon();

 private:
  // One level's nodes in order, through a buffer of whole pages, each page's checksum taken as
  // it leaves.
  struct Writer {
    int fd = -1;
    size_t at = 0;  // file offset of the section's first byte
    size_t written = 0;
    std::unique_ptr<uint8_t[]> buffer;
    size_t used = 0;
    std::vector<uint64_t> pageHashes;
    std::string scratch;  // set: the first flush makes a scratch file there, and writes into it
    bool ownsFd = false;
    bool ok = true;
    bool flush(bool all);
    // Room for `bytes` (at most 16 pages) more, to be filled whole by the caller.
    uint8_t* next(size_t bytes);
  };
  // A level above 0: the node being gathered from the level below, and its output.
  struct Level {
    Writer out;  // into a scratch file of its own until the level's place is known
    NodeSummary sum;
    int children = 0;
    double maxSeconds = -1;
    uint8_t maxStamp[4] = {};
  };
  Level& level(int level);
  static size_t pageOf(long long block);
  void gather(int level, const NodeSummary& child, double seconds, const uint8_t* stamp);
  void completeNode(int level, int levels);
  bool placeLevel(Level& level, size_t at);

  std::string bulkPath_;
  std::string part_;
  int fd_ = -1;
  Writer level0_;
  std::deque<Level> upper_;  // upper_[l - 1] is level l
  long long blocks_ = 0;
  bool ok_ = true;
  NodeSummary summary_;        // add(record): the block's summary ...
  std::vector<uint8_t> node_;  // ... and its node
};

}  // namespace zerin
