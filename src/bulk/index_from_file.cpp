// BuildBulkIndex: the index of a bulk file from one pass over its records, shared by the caller
// and a second thread (chunk_pass.h). A chunk is 1024 blocks, whose level-0 nodes fill whole
// pages of the index: the thread that takes a chunk reads its records a few at a time, checks
// their stamps, summarises them, writes their level-0 nodes to their place and cuts them into
// the whole run's buckets when an overview is asked for; the caller then gathers the chunks'
// runs of 16 blocks into the coarser levels, and their pieces of buckets, in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bulk/bulk_index.h"
#include "bulk/bulk_overview.h"
#include "bulk/bulk_reader.h"
#include "bulk/chunk_pass.h"
#include "bulk/index_builder.h"

namespace zerin {

namespace {

constexpr size_t kChunkBlocks = BulkIndexBuilder::kPageBlocks;
constexpr size_t kPieceRecords = 32;  // read at a time: stays in the processor's cache
static_assert(kChunkBlocks % kPieceRecords == 0 && kPieceRecords % kIndexFanOut == 0);

// What a thread works with.
struct Worker {
  std::vector<uint8_t> records = std::vector<uint8_t>(kPieceRecords * kBulkRecordBytes);
  std::vector<uint8_t> nodes;
  NodeSummary block;
};

// What a chunk's work leaves in its slot.
struct ChunkResult {
  std::vector<BlockRun> runs = std::vector<BlockRun>(kChunkBlocks / kIndexFanOut);
  std::vector<uint64_t> hashes;
  long long badRecord = 0;  // the first record whose stamp is not plausible
  bool written = false;     // its level-0 nodes are in place
  // For the overview: its pieces of buckets, whether a record's stamp ends the whole-run window
  // before the run's end, and (the last chunk) the run's last scan.
  std::unique_ptr<OverviewPieces> pieces;
  bool endsWindow = false;
  std::array<uint8_t, 72> lastScan{};
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && FileChangeNs(a) == FileChangeNs(b);
}

// The file's record count, header and first stamp; false (the result says why) when it cannot
// be opened or holds no data record.
bool readStart(const std::string& bulkPath, size_t& records, BulkHeader& header, double& t0,
               BulkIndexBuild& result) {
  {
    BulkFileReader file;
    file.chunkRecords = 2;
    if (!file.open(bulkPath, result.error)) {
      result.readError = true;
      return false;
    }
    records = file.records();
    if (records >= 2) {
      header = ReadHeader(file.record(0));
      t0 = ReadStamp(file.record(1)).seconds();
    }
  }
  if (records < 2) {
    result.error = "it holds no data record";
    return false;
  }
  return true;
}

// The file opened for the pass and its state before it; -1 (the result says why) on failure.
int openForPass(const std::string& bulkPath, struct stat& before, BulkIndexBuild& result) {
  const int fd = ::open(bulkPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &before) != 0) {
    result.error = std::strerror(errno);
    result.readError = true;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The whole run's window for the overview: it ends at windowEnd (in the stamps' seconds); its
// buckets are `width` scans wide (0: no overview is made).
struct OverviewPlan {
  long long width = 0;
  double windowEnd = 0;
  size_t bucketCount = 0;
};

OverviewPlan planOverview(BulkOverview* overview, bool building, const BulkHeader& header,
                          size_t blocks, double t0) {
  OverviewPlan plan;
  double endMinutes = 0;
  if (overview && building)
    plan.width = OverviewWidth(header, static_cast<long long>(blocks), endMinutes);
  plan.windowEnd = t0 + endMinutes * 60;
  plan.bucketCount =
      plan.width > 0 ? static_cast<size_t>((blocks * kScansPerBlock + plan.width - 1) / plan.width)
                     : 0;
  if (plan.width > 0) {
    overview->width = plan.width;
    overview->endMinutes = endMinutes;
    overview->scans = static_cast<long long>(blocks) * kScansPerBlock;
    overview->buckets.reserve(plan.bucketCount);
  }
  return plan;
}

// The pass over the records: each chunk's work, done on either thread into its slot, and the
// caller's gathering of the chunks' results in order into the index and the overview.
class IndexPass {
 public:
  IndexPass(int fd, size_t blocks, bool building, const OverviewPlan& plan,
            BulkIndexBuilder& builder)
      : fd_(fd), blocks_(blocks), building_(building), plan_(plan), builder_(builder) {
    const size_t nodePages = (kChunkBlocks * BlockNodeBytes() + 4095) / 4096;
    for (Worker& w : workers_) w.nodes.resize(building ? nodePages * 4096 : 0);
    for (ChunkResult& r : results_) {
      r.hashes.resize(nodePages);
      if (plan.width > 0) r.pieces = std::make_unique<OverviewPieces>();
    }
  }

  // A chunk's work (on either thread); false when its records cannot be read.
  bool indexChunk(size_t chunk, size_t slot, ChunkPass::Worker who) {
    ChunkResult& out = results_[slot];
    Worker& w = workers_[who];
    out.badRecord = 0;
    out.written = out.endsWindow = false;
    if (out.pieces) out.pieces->clear(plan_.width);
    const size_t first = chunk * kChunkBlocks, count = std::min(kChunkBlocks, blocks_ - first);
    for (size_t p = 0; p < count; p += kPieceRecords) {
      const size_t n = std::min(kPieceRecords, count - p);
      if (!readPiece(1 + first + p, n, w)) return false;
      if (!checkStamps(out, w, first + p, n)) return true;
      if (!building_) continue;
      for (size_t r = 0; r < n; r += kIndexFanOut)
        summarizeRun(out, w, first, p, r, std::min<size_t>(kIndexFanOut, n - r));
      if (first + p + n == blocks_)
        std::memcpy(out.lastScan.data(),
                    w.records.data() + (n - 1) * kBulkRecordBytes + kBulkBlockBytes - 72, 72);
    }
    out.written = building_ && builder_.writeNodes(static_cast<long long>(first), count,
                                                   w.nodes.data(), out.hashes.data());
    return true;
  }

  // The chunks' results in order, as the pass hands them over; false when the build ends early
  // (a stamp not plausible, or cancelled: the result says which).
  bool gather(ChunkPass& pass, const std::function<bool(long long, long long)>& progress,
              size_t records, BulkOverview* overview, BulkIndexBuild& result) {
    size_t chunk = 0, slot = 0;
    while (pass.next(chunk, slot)) {
      const ChunkResult& out = results_[slot];
      const size_t first = chunk * kChunkBlocks, count = std::min(kChunkBlocks, blocks_ - first);
      if (out.badRecord) {
        result.stampsPlausible = false;
        result.badRecord = out.badRecord;
        if (overview) *overview = BulkOverview{};
        return false;
      }
      // Told the last record of the chunk whose number is a multiple of 64.
      const size_t mark = (first + count) / 64 * 64;
      if (progress && mark > first &&
          !progress(static_cast<long long>(mark), static_cast<long long>(records))) {
        result.error = "cancelled";
        if (overview) *overview = BulkOverview{};
        return false;
      }
      indexed_ = indexed_ && out.written;
      if (indexed_)
        builder_.addWritten(static_cast<long long>(first), count, out.hashes.data(),
                            out.runs.data());
      drawn_ = drawn_ && indexed_ && !out.endsWindow && AddPieces(*overview, *out.pieces);
      if (drawn_ && first + count == blocks_) overview->lastScan = out.lastScan;
      done_ += count;
    }
    return true;
  }

  size_t done() const { return done_; }
  bool indexed() const { return indexed_; }
  bool drawn() const { return drawn_; }
  // The first read error of either thread (read once the pass has stopped).
  const std::string& readError() const { return readError_; }

 private:
  // Records from `firstRecord` on into the worker's buffer; false (the first error of either
  // thread kept) when they cannot be read.
  bool readPiece(size_t firstRecord, size_t n, Worker& w) {
    std::string error;
    if (ReadBulkRecords(fd_, firstRecord, n, w.records.data(), error)) return true;
    std::lock_guard<std::mutex> lock(failure_);
    if (readError_.empty()) readError_ = error;
    return false;
  }

  // The stamps of the n blocks read from `firstBlock` on: false (the chunk's bad record set) at
  // the first that is not plausible.
  bool checkStamps(ChunkResult& out, const Worker& w, size_t firstBlock, size_t n) const {
    for (size_t k = 0; k < n; ++k) {
      const BulkStamp stamp = ReadStamp(w.records.data() + k * kBulkRecordBytes);
      if (!stamp.plausible()) {
        out.badRecord = static_cast<long long>(1 + firstBlock + k);
        return false;
      }
      // The view ends the window before the first record after the first stamped more than
      // a second past its end.
      if (firstBlock + k > 0 && stamp.seconds() - 1 > plan_.windowEnd) out.endsWindow = true;
    }
    return true;
  }

  // A run of 16 blocks (fewer at the chunk's end), block r of the piece read at block p of the
  // chunk starting at block `first`: into its level-1 node, and whole into its bucket unless a
  // bucket boundary cuts it.
  void summarizeRun(ChunkResult& out, Worker& w, size_t first, size_t p, size_t r,
                    size_t runBlocks) {
    BlockRun& run = out.runs[(p + r) / kIndexFanOut];
    const long long firstBlock = static_cast<long long>(first + p + r);
    const bool cut = out.pieces && out.pieces->cuts(firstBlock, static_cast<int>(runBlocks));
    run.blocks = 0;
    run.maxSeconds = -1;
    for (size_t k = r; k < r + runBlocks; ++k) {
      const uint8_t* rec = w.records.data() + k * kBulkRecordBytes;
      NodeSummary& s = k == r ? run.summary : w.block;
      SummarizeBlock(rec, 0, kScansPerBlock, s);
      if (k > r) run.summary.append(s);
      ++run.blocks;
      EncodeBlockNode(rec, s, w.nodes.data() + (p + k) * BlockNodeBytes());
      const double seconds = ReadStamp(rec).seconds();
      if (seconds > run.maxSeconds) {
        run.maxSeconds = seconds;
        std::memcpy(run.maxStamp, rec + kStampAt, 4);
      }
      if (cut) out.pieces->take(static_cast<long long>(first + p + k), rec, s);
    }
    if (out.pieces && !cut) out.pieces->take(firstBlock, run.summary);
  }

  const int fd_;
  const size_t blocks_;
  const bool building_;
  const OverviewPlan plan_;
  BulkIndexBuilder& builder_;
  std::array<Worker, 2> workers_;
  std::vector<ChunkResult> results_ = std::vector<ChunkResult>(ChunkPass::kSlots + 1);
  std::mutex failure_;
  std::string readError_;
  size_t done_ = 0;
  bool indexed_ = building_;      // every chunk's nodes are in place so far
  bool drawn_ = plan_.width > 0;  // ... and its pieces of buckets in the overview
};

// The overview kept, with the file it describes, when every bucket was drawn and the file did
// not change during the pass; emptied otherwise.
void settleOverview(BulkOverview* overview, bool drawn, int fd, const struct stat& before,
                    size_t bucketCount, const std::string& bulkPath) {
  if (!overview) return;
  struct stat after {};
  drawn = drawn && ::fstat(fd, &after) == 0 && sameFile(before, after) &&
          overview->buckets.size() == bucketCount;
  if (drawn) {
    overview->file = bulkPath;
    overview->size = static_cast<uint64_t>(after.st_size);
    overview->changedNs = FileChangeNs(after);
  } else {
    *overview = BulkOverview{};
  }
}

}  // namespace

BulkIndexBuild BuildBulkIndex(const std::string& bulkPath,
                              const std::function<bool(long long, long long)>& progress,
                              BulkOverview* overview) {
  BulkIndexBuild result;
  if (overview) *overview = BulkOverview{};
  size_t records = 0;
  BulkHeader header;
  double t0 = 0;
  if (!readStart(bulkPath, records, header, t0, result)) return result;
  struct stat before {};
  const int fd = openForPass(bulkPath, before, result);
  if (fd < 0) return result;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  BulkIndexBuilder builder;
  // Without an index (none can be written here) the stamps are still checked.
  std::string ignored;
  const bool building = builder.begin(bulkPath, ignored);
  const size_t blocks = records - 1;
  const OverviewPlan plan = planOverview(overview, building, header, blocks, t0);

  IndexPass work(fd, blocks, building, plan, builder);
  ChunkPass pass;  // after what its work uses: it stops before they go
  pass.start((blocks + kChunkBlocks - 1) / kChunkBlocks,
             [&work](size_t chunk, size_t slot, ChunkPass::Worker who) {
               return work.indexChunk(chunk, slot, who);
             });
  if (!work.gather(pass, progress, records, overview, result)) return result;
  pass.stop();  // nothing is written any more but by the builder
  if (!work.indexed()) builder.abandon();
  settleOverview(overview, work.drawn() && work.done() == blocks, fd, before, plan.bucketCount,
                 bulkPath);
  if (work.done() < blocks) {
    result.error = work.readError().empty() ? "the file is shorter than it was" : work.readError();
    result.readError = true;
    return result;
  }
  if (!builder.active()) return result;
  std::string error;
  result.written = builder.finish(error);
  if (!result.written) result.error = error;
  return result;
}

}  // namespace zerin
