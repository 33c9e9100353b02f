// BuildBulkIndex: the index of a bulk file from one pass over its records. Each chunk of
// records is summarised, its level-0 nodes made and its level-1 nodes gathered, on the thread
// that read it (record_prefetch.h); the chunks then go to the index builder in order.
#include <algorithm>
#include <vector>

#include "bulk/bulk_index.h"
#include "bulk/bulk_reader.h"
#include "bulk/index_builder.h"
#include "bulk/index_format.h"
#include "bulk/record_prefetch.h"

namespace zerin {

static_assert(index_format::kFanOut == kIndexFanOut);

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
  BulkIndexBuilder builder;
  // Without an index (none can be written here) the stamps are still checked.
  builder.begin(bulkPath, result.error);

  // What the chunks' readers made, per slot of the reading ahead: the runs of 16 blocks that
  // make each level-1 node, and their level-0 nodes. (They outlive the reading ahead, which
  // may still be at work when this returns early.)
  constexpr size_t kChunk = RecordPrefetch::kChunkRecords;
  static_assert(kChunk % kIndexFanOut == 0, "chunks of whole level-1 nodes");
  constexpr size_t kRuns = kChunk / kIndexFanOut;
  const size_t nodeBytes = BlockNodeBytes();
  const size_t slots = RecordPrefetch::kSlots + 1;
  std::vector<BlockRun> runs(slots * kRuns);
  std::vector<uint8_t> nodes(slots * kChunk * nodeBytes);
  RecordPrefetch::Work prepare = [&](size_t slot, const uint8_t* recs, size_t count) {
    thread_local NodeSummary scratch;
    for (size_t i = 0; i * kIndexFanOut < count; ++i) {
      const size_t first = i * kIndexFanOut;
      PrepareBlockRun(recs + first * kBulkRecordBytes,
                      static_cast<int>(std::min<size_t>(kIndexFanOut, count - first)),
                      runs[slot * kRuns + i], nodes.data() + (slot * kChunk + first) * nodeBytes,
                      scratch);
    }
  };
  RecordPrefetch ahead;
  if (!ahead.start(bulkPath, 1, result.error, builder.active() ? prepare : nullptr)) {
    result.readError = true;
    return result;
  }
  size_t chunkAt = 0, chunkCount = 0, slot = 0;
  for (size_t r = 1; r < records; r = chunkAt + chunkCount) {
    const uint8_t* chunk = ahead.next(chunkAt, chunkCount, &slot);
    if (!chunk || chunkAt != r) {
      result.error = ahead.error().empty() ? "the file is shorter than it was" : ahead.error();
      result.readError = true;
      return result;
    }
    // Told the last record of the chunk whose number is a multiple of 64, when there is one.
    const size_t mark = (r + chunkCount - 1) / 64 * 64;
    if (progress && mark >= r &&
        !progress(static_cast<long long>(mark), static_cast<long long>(records))) {
      result.error = "cancelled";
      return result;
    }
    for (size_t k = 0; k < chunkCount; ++k) {
      if (!ReadStamp(chunk + k * kBulkRecordBytes).plausible()) {
        result.stampsPlausible = false;
        result.badRecord = static_cast<long long>(r + k);
        return result;
      }
    }
    for (size_t i = 0; i * kIndexFanOut < chunkCount; ++i)
      builder.add(nodes.data() + (slot * kChunk + i * kIndexFanOut) * nodeBytes,
                  runs[slot * kRuns + i]);
  }
  if (!builder.active()) return result;
  std::string error;
  result.written = builder.finish(error);
  if (!result.written) result.error = error;
  return result;
}

}  // namespace zerin
