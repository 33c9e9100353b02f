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

bool readRecords(int fd, size_t first, size_t count, uint8_t* to, std::string& error) {
  const size_t bytes = count * kBulkRecordBytes;
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd, to + got, bytes - got,
                              static_cast<off_t>(uint64_t{first} * kBulkRecordBytes + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file is shorter than it was";
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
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
  {
    BulkFileReader file;
    file.chunkRecords = 2;
    if (!file.open(bulkPath, result.error)) {
      result.readError = true;
      return result;
    }
    records = file.records();
    if (records >= 2) {
      header = ReadHeader(file.record(0));
      t0 = ReadStamp(file.record(1)).seconds();
    }
  }
  if (records < 2) {
    result.error = "it holds no data record";
    return result;
  }
  const int fd = ::open(bulkPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat before {};
  if (fd < 0 || ::fstat(fd, &before) != 0) {
    result.error = std::strerror(errno);
    result.readError = true;
    if (fd >= 0) ::close(fd);
    return result;
  }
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
  const size_t nodePages = (kChunkBlocks * BlockNodeBytes() + 4095) / 4096;

  // The whole run's window ends at E; its buckets are `width` scans wide.
  long long width = 0;
  double endMinutes = 0;
  if (overview && building)
    width = OverviewWidth(header, static_cast<long long>(blocks), endMinutes);
  const double windowEnd = t0 + endMinutes * 60;
  const size_t bucketCount =
      width > 0 ? static_cast<size_t>((blocks * kScansPerBlock + width - 1) / width) : 0;
  if (width > 0) {
    overview->width = width;
    overview->endMinutes = endMinutes;
    overview->scans = static_cast<long long>(blocks) * kScansPerBlock;
    overview->buckets.reserve(bucketCount);
  }

  std::array<Worker, 2> workers;
  for (Worker& w : workers) w.nodes.resize(building ? nodePages * 4096 : 0);
  std::vector<ChunkResult> results(ChunkPass::kSlots + 1);
  for (ChunkResult& r : results) {
    r.hashes.resize(nodePages);
    if (width > 0) r.pieces = std::make_unique<OverviewPieces>();
  }
  std::mutex failure;
  std::string readError;

  ChunkPass pass;  // after what its work uses: it stops before they go
  pass.start((blocks + kChunkBlocks - 1) / kChunkBlocks, [&](size_t chunk, size_t slot,
                                                             ChunkPass::Worker who) {
    ChunkResult& out = results[slot];
    Worker& w = workers[who];
    out.badRecord = 0;
    out.written = out.endsWindow = false;
    if (out.pieces) out.pieces->clear(width);
    const size_t first = chunk * kChunkBlocks, count = std::min(kChunkBlocks, blocks - first);
    for (size_t p = 0; p < count; p += kPieceRecords) {
      const size_t n = std::min(kPieceRecords, count - p);
      std::string error;
      if (!readRecords(fd, 1 + first + p, n, w.records.data(), error)) {
        std::lock_guard<std::mutex> lock(failure);
        if (readError.empty()) readError = error;
        return false;
      }
      for (size_t k = 0; k < n; ++k) {
        const BulkStamp stamp = ReadStamp(w.records.data() + k * kBulkRecordBytes);
        if (!stamp.plausible()) {
          out.badRecord = static_cast<long long>(1 + first + p + k);
          return true;
        }
        // The view ends the window before the first record after the first stamped more than
        // a second past its end.
        if (first + p + k > 0 && stamp.seconds() - 1 > windowEnd) out.endsWindow = true;
      }
      if (!building) continue;
      for (size_t r = 0; r < n; r += kIndexFanOut) {
        // A run of 16 blocks: into its level-1 node, and whole into its bucket unless a bucket
        // boundary cuts it.
        BlockRun& run = out.runs[(p + r) / kIndexFanOut];
        const size_t runBlocks = std::min<size_t>(kIndexFanOut, n - r);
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
      if (first + p + n == blocks)
        std::memcpy(out.lastScan.data(),
                    w.records.data() + (n - 1) * kBulkRecordBytes + kBulkBlockBytes - 72, 72);
    }
    out.written = building && builder.writeNodes(static_cast<long long>(first), count,
                                                 w.nodes.data(), out.hashes.data());
    return true;
  });
  size_t chunk = 0, slot = 0, done = 0;
  bool indexed = building;  // every chunk's nodes are in place so far
  bool drawn = width > 0;   // ... and its pieces of buckets in the overview
  while (pass.next(chunk, slot)) {
    const ChunkResult& out = results[slot];
    const size_t first = chunk * kChunkBlocks, count = std::min(kChunkBlocks, blocks - first);
    if (out.badRecord) {
      result.stampsPlausible = false;
      result.badRecord = out.badRecord;
      if (overview) *overview = BulkOverview{};
      return result;
    }
    // Told the last record of the chunk whose number is a multiple of 64.
    const size_t mark = (first + count) / 64 * 64;
    if (progress && mark > first &&
        !progress(static_cast<long long>(mark), static_cast<long long>(records))) {
      result.error = "cancelled";
      if (overview) *overview = BulkOverview{};
      return result;
    }
    indexed = indexed && out.written;
    if (indexed)
      builder.addWritten(static_cast<long long>(first), count, out.hashes.data(), out.runs.data());
    drawn = drawn && indexed && !out.endsWindow && AddPieces(*overview, *out.pieces);
    if (drawn && first + count == blocks) overview->lastScan = out.lastScan;
    done += count;
  }
  pass.stop();  // nothing is written any more but by the builder
  if (!indexed) builder.abandon();
  struct stat after {};
  drawn = drawn && done == blocks && ::fstat(fd, &after) == 0 && sameFile(before, after) &&
          overview->buckets.size() == bucketCount;
  if (overview) {
    if (drawn) {
      overview->file = bulkPath;
      overview->size = static_cast<uint64_t>(after.st_size);
      overview->changedNs =
          static_cast<int64_t>(after.st_mtim.tv_sec) * 1000000000 + after.st_mtim.tv_nsec;
    } else {
      *overview = BulkOverview{};
    }
  }
  if (done < blocks) {
    result.error = readError.empty() ? "the file is shorter than it was" : readError;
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
