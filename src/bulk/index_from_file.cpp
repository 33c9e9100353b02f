// BuildBulkIndex: the index of a bulk file from one pass over its records, shared by the caller
// and a second thread (chunk_pass.h). A chunk is 1024 blocks, whose level-0 nodes fill whole
// pages of the index: the thread that takes a chunk reads its records a few at a time, checks
// their stamps, summarises them and writes their level-0 nodes to their place; the caller then
// gathers the chunks' runs of 16 blocks into the coarser levels, in order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "bulk/bulk_index.h"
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
  NodeSummary scratch;
};

// What a chunk's work leaves in its slot.
struct ChunkResult {
  std::vector<BlockRun> runs = std::vector<BlockRun>(kChunkBlocks / kIndexFanOut);
  std::vector<uint64_t> hashes;
  long long badRecord = 0;  // the first record whose stamp is not plausible
  bool written = false;     // its level-0 nodes are in place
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

}  // namespace

BulkIndexBuild BuildBulkIndex(const std::string& bulkPath,
                              const std::function<bool(long long, long long)>& progress) {
  BulkIndexBuild result;
  size_t records = 0;
  {
    BulkFileReader file;
    if (!file.open(bulkPath, result.error)) {
      result.readError = true;
      return result;
    }
    records = file.records();
  }
  if (records < 2) {
    result.error = "it holds no data record";
    return result;
  }
  const int fd = ::open(bulkPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
    result.readError = true;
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
  std::array<Worker, 2> workers;
  for (Worker& w : workers) w.nodes.resize(building ? nodePages * 4096 : 0);
  std::vector<ChunkResult> results(ChunkPass::kSlots + 1);
  for (ChunkResult& r : results) r.hashes.resize(nodePages);
  std::mutex failure;
  std::string readError;

  ChunkPass pass;  // after what its work uses: it stops before they go
  pass.start((blocks + kChunkBlocks - 1) / kChunkBlocks, [&](size_t chunk, size_t slot,
                                                             ChunkPass::Worker who) {
    ChunkResult& out = results[slot];
    Worker& w = workers[who];
    out.badRecord = 0;
    out.written = false;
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
        if (!ReadStamp(w.records.data() + k * kBulkRecordBytes).plausible()) {
          out.badRecord = static_cast<long long>(1 + first + p + k);
          return true;
        }
      }
      if (!building) continue;
      for (size_t i = 0; i < n; i += kIndexFanOut)
        PrepareBlockRun(w.records.data() + i * kBulkRecordBytes,
                        static_cast<int>(std::min<size_t>(kIndexFanOut, n - i)),
                        out.runs[(p + i) / kIndexFanOut],
                        w.nodes.data() + (p + i) * BlockNodeBytes(), w.scratch);
    }
    out.written = building && builder.writeNodes(static_cast<long long>(first), count,
                                                 w.nodes.data(), out.hashes.data());
    return true;
  });
  size_t chunk = 0, slot = 0, done = 0;
  bool indexed = building;  // every chunk's nodes are in place so far
  while (pass.next(chunk, slot)) {
    const ChunkResult& out = results[slot];
    const size_t first = chunk * kChunkBlocks, count = std::min(kChunkBlocks, blocks - first);
    if (out.badRecord) {
      result.stampsPlausible = false;
      result.badRecord = out.badRecord;
      return result;
    }
    // Told the last record of the chunk whose number is a multiple of 64.
    const size_t mark = (first + count) / 64 * 64;
    if (progress && mark > first &&
        !progress(static_cast<long long>(mark), static_cast<long long>(records))) {
      result.error = "cancelled";
      return result;
    }
    indexed = indexed && out.written;
    if (indexed)
      builder.addWritten(static_cast<long long>(first), count, out.hashes.data(), out.runs.data());
    done += count;
  }
  pass.stop();  // nothing is written any more but by the builder
  if (!indexed) builder.abandon();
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
