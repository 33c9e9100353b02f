#include "bulk/bulk_view.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bulk/bucket_extremes.h"
#include "bulk/bulk_index.h"
#include "bulk/bulk_job.h"
#include "bulk/bulk_overview.h"
#include "bulk/resampler.h"
#include "rack/references.h"
#include "seams/prompts.h"

namespace zerin {

void ViewUnit(const BulkWindow& fields, int& tscale, std::string& unitText) {
  tscale = 1;
  unitText = "Seconds";
  if (fields.intM > 0) {
    tscale = 60;
    unitText = "Minutes";
  }
  if (fields.intH > 0) {
    tscale = 3600;
    unitText = "Hours";
  }
}

long long BucketWidth(double windowMinutes, double bucket, long long points) {
  double w = windowMinutes * bucket;
  if (points > 0) w *= 1000.0 / static_cast<double>(points);
  w = std::ceil(w);
  if (!(w >= 1)) return 1;
  return w > 9.0e15 ? 9'000'000'000'000'000LL : static_cast<long long>(w);
}

std::string FidelityText(long long invalid, long long scansUsed) {
  if (scansUsed <= 0) return kNoFidelityText;
  char text[64];
  std::snprintf(text, sizeof text, "%3.3f %%",
                100.0 - static_cast<double>(invalid) / static_cast<double>(scansUsed));
  return text;
}

void BulkView::SelectRate(int index) {
  zerin::SelectRate(index, session_.upsamp, session_.downsamp);
}

BulkViewResult BulkView::UpdateGraph(const BulkWindow& fields, int rateIndex) {
  if (session_.jobRunning) return {};
  SelectRate(rateIndex);
  return DisplayBulkGraph(fields);
}

namespace {

// The index beside the bulk file, built first when it is missing or does not match the file.
// False when there is none to be had (the view then reads the records).
bool indexFor(const std::string& bulkFile, BulkIndex& index, BulkJob& job,
              const BulkSession& session) {
  if (index.open(bulkFile)) return true;
  // Where no index can be written, building one would only read the file twice.
  std::string folder = std::filesystem::path(bulkFile).parent_path().string();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK) != 0) return false;
  const BulkIndexBuild built = BuildBulkIndex(bulkFile, [&](long long done, long long total) {
    job.step(static_cast<size_t>(done), static_cast<double>(done), static_cast<double>(total));
    return !session.canceljob;
  });
  return built.written && index.open(bulkFile);
}

// What a drawing changes of the channels' state, kept to start again from.
struct KeptChannels {
  std::array<double, 24> lastAbsPower{};
  std::array<int, 24> nanCounts{};
  std::array<TCHRecord, 24> records{};
};

KeptChannels keepChannels(const ChannelHistory& history, const TUSBOPM& meter) {
  KeptChannels kept;
  kept.lastAbsPower = history.lastAbsPower;
  for (int c = 0; c < 24; ++c) {
    kept.nanCounts[c] = history.stats[c].nanCount;
    kept.records[c] = meter.chBuffer[c];
  }
  return kept;
}

void restoreChannels(const KeptChannels& kept, ChannelHistory& history, TUSBOPM& meter) {
  history.lastAbsPower = kept.lastAbsPower;
  for (int c = 0; c < 24; ++c) {
    history.stats[c].nanCount = kept.nanCounts[c];
    meter.chBuffer[c] = kept.records[c];
  }
}

enum class WindowBlocks { Found, AfterLast, Damaged };

// The window's blocks found from the stamps of the index: the first block not before S, the
// last block whose stamp less a second is not after E, and the scans from the one to the other
// (none when the first block already lies past the window).
WindowBlocks findWindowBlocks(BulkIndex& index, double S, double E, long long& first,
                              long long& last, long long& scans) {
  const long long blocks = index.blocks();
  double cur = 0;
  if (index.stampSeconds(0, 0, cur) == BulkIndex::Entry::Damaged) return WindowBlocks::Damaged;
  first = 0;
  if (cur < S) {
    first = index.findFirst(0, [S](double s) { return s >= S; });
    if (first == -2) return WindowBlocks::Damaged;
    if (first == -1) return WindowBlocks::AfterLast;
    if (index.stampSeconds(0, first, cur) == BulkIndex::Entry::Damaged)
      return WindowBlocks::Damaged;
  }
  scans = 0;
  last = first - 1;
  if (cur - 1 <= E) {
    const long long after = index.findFirst(first + 1, [E](double s) { return s - 1 > E; });
    if (after == -2) return WindowBlocks::Damaged;
    last = after == -1 ? blocks - 1 : after - 1;
    scans = (last - first + 1) * kScansPerBlock;
  }
  return WindowBlocks::Found;
}

// Scans of the window's blocks into the bucket in progress: the index nodes that cover whole
// blocks of a stretch, and the readings of the blocks a bucket boundary cuts (or the index
// cannot stand in for). Each record read is counted once in `recordsRead`.
class IndexFeed {
 public:
  IndexFeed(BulkIndex& index, BulkFileReader& file, BucketExtremes& extremes, long long first,
            uint32_t wanted, long long& recordsRead)
      : index_(index),
        file_(file),
        extremes_(extremes),
        first_(first),
        wanted_(wanted),
        recordsRead_(recordsRead) {}

  // Block `block` of the file (record block + 1); null when it cannot be read.
  const uint8_t* record(long long block) {
    if (block != lastRead_) ++recordsRead_;
    lastRead_ = block;
    return file_.record(static_cast<size_t>(block + 1));
  }

  // Scans [from, to) of the window's blocks; false when a record or the index cannot be read.
  bool feed(long long from, long long to) {
    while (from < to) {
      const long long block = first_ + from / kScansPerBlock;
      const int s = static_cast<int>(from % kScansPerBlock);
      if (s != 0 || to - from < kScansPerBlock) {
        const int n = static_cast<int>(std::min<long long>(kScansPerBlock - s, to - from));
        const uint8_t* rec = record(block);
        if (!rec) return false;
        extremes_.add(rec, s, n);
        from += n;
        continue;
      }
      long long size = 1;
      if (!addNode(block, (to - from) / kScansPerBlock, size)) return false;
      from += size * kScansPerBlock;
    }
    return true;
  }

 private:
  // The largest node that starts at `block` and lies within `whole` blocks; a lower level (down
  // to the block's own readings) where a node's min and max do not bound its values. `size`:
  // the blocks the node added covers.
  bool addNode(long long block, long long whole, long long& size) {
    int level = 0;
    size = 1;
    while (level + 1 < index_.levels() && block % (size * kIndexFanOut) == 0 &&
           size * kIndexFanOut <= whole) {
      ++level;
      size *= kIndexFanOut;
    }
    bool mixed = true;
    for (; mixed; --level, size /= kIndexFanOut) {
      const BulkIndex::Entry e = index_.summaries(level, block / size, wanted_, part_);
      if (e == BulkIndex::Entry::Damaged) return false;
      // A class on both sides of the value where the conversion folds back: its min and max
      // do not bound its corrected values; the level below (or the block) does.
      mixed = e == BulkIndex::Entry::Mixed || extremes_.foldsWithin(part_);
      if (!mixed || level == 0) break;
    }
    if (mixed) {  // a level-0 block the index cannot stand in for: its readings
      const uint8_t* rec = record(block);
      if (!rec) return false;
      extremes_.add(rec, 0, kScansPerBlock);
    } else {
      extremes_.addSummary(part_);
    }
    return true;
  }

  BulkIndex& index_;
  BulkFileReader& file_;
  BucketExtremes& extremes_;
  const long long first_;  // the window's first block
  const uint32_t wanted_;  // the channels drawn, one bit each
  long long& recordsRead_;
  long long lastRead_ = -1;
  NodeSummary part_;
};

}  // namespace

// One window's drawing: the file, the window in the stamps' seconds, the channels drawn and the
// buckets emitted so far.
struct BulkView::Drawing {
  Drawing(BulkViewResult& result, BulkJob& job, BulkFileReader& file, BulkGraphSink& out,
          double startMin, double endMin)
      : result(result), job(job), file(file), out(out), startMin(startMin), endMin(endMin) {}

  BulkViewResult& result;
  BulkJob& job;
  BulkFileReader& file;
  BulkGraphSink& out;
  double startMin = 0;  // the window in minutes of the run
  double endMin = 0;
  double sps = 0;    // scans per second of the run
  long long w = 0;   // scans per bucket
  size_t index = 1;  // the record reached
  double t0 = 0;     // stamp of the first record
  double cur = 0;    // stamp of record `index`
  double S = 0;      // the window's start and end in the stamps' seconds
  double E = 0;
  TUSBOPM* meter = nullptr;
  std::vector<int> channels;  // the ticked channels the meter has
  std::array<double, 24> references{};
  std::array<Resampler, 24> resamplers{};
  long long G = 0;  // complete buckets emitted
};

// The whole run's buckets as the load made them ready; false (and nothing changed) when a bucket
// holds a class on both sides of the value where a channel's conversion folds back.
bool BulkView::drawFromOverview(const BulkOverview& overview, BucketExtremes& extremes,
                                const BucketSink& emit, BulkJob& job, BulkViewResult& result,
                                long long& G) {
  for (const NodeSummary& bucket : overview.buckets)
    if (extremes.foldsWithin(bucket)) return false;
  result.drawn = true;
  std::vector<BucketRange> ranges;
  const long long complete = overview.scans / overview.width;
  for (long long k = 0; k < complete && !session_.canceljob; ++k) {
    extremes.addSummary(overview.buckets[static_cast<size_t>(k)]);
    extremes.finish(ranges);
    emit(G, ranges);
    ++G;
    if (k % 16 == 0) job.step(0, static_cast<double>(k), static_cast<double>(complete));
  }
  if (!session_.canceljob && static_cast<size_t>(complete) < overview.buckets.size())
    extremes.addSummary(overview.buckets.back());
  extremes.setLastScan(overview.lastScan.data());
  return true;
}

// The drawing from the index: the window's first and last record found from the stamps of the
// index, each bucket made of the index nodes that cover its whole blocks and of the readings of
// the blocks a bucket boundary cuts. Returns false when the index turned out damaged (the
// caller then starts again from the records).
bool BulkView::drawFromIndex(BulkIndex& index, BulkFileReader& file, double S, double E,
                             long long w, BucketExtremes& extremes,
                             const std::vector<int>& channels, const BucketSink& emit, BulkJob& job,
                             BulkViewResult& result, long long& G) {
  long long first = 0;
  long long last = 0;
  long long scans = 0;
  const WindowBlocks found = findWindowBlocks(index, S, E, first, last, scans);
  if (found == WindowBlocks::Damaged) return false;
  if (found == WindowBlocks::AfterLast) return true;  // the window starts after the last record
  result.drawn = true;

  uint32_t wanted = 0;
  for (int c : channels) wanted |= 1u << c;
  IndexFeed feed(index, file, extremes, first, wanted, result.recordsRead);
  std::vector<BucketRange> ranges;
  const long long complete = scans / w;
  for (long long k = 0; k < complete && !session_.canceljob; ++k) {
    if (!feed.feed(k * w, (k + 1) * w)) return false;
    extremes.finish(ranges);
    emit(G, ranges);
    ++G;
    if (k % 16 == 0) job.step(0, static_cast<double>(k), static_cast<double>(complete));
  }
  if (!session_.canceljob && !feed.feed(complete * w, scans)) return false;
  if (scans > 0) {
    const uint8_t* rec = feed.record(last);
    if (!rec) return false;
    extremes.setLastScan(rec + kBulkScanBytes * (kScansPerBlock - 1));
  }
  return !index.damaged();
}

// The window in the stamps' seconds from the first record, and the bottom axis it spans; false
// (the error shown) when the first record cannot be read.
bool BulkView::startWindow(Drawing& d) {
  const uint8_t* firstRecord = d.file.record(d.index);
  if (!firstRecord) {
    d.result.error = BulkReadErrorText(session_.bulkFile, d.file.lastError());
    prompts().message(MsgKind::Error, MsgButtons::Ok, d.result.error);
    return false;
  }
  d.t0 = ReadStamp(firstRecord).seconds();
  d.cur = d.t0;
  d.S = d.t0 + d.startMin * 60;
  d.E = d.t0 + d.endMin * 60;
  d.result.axisMax = (d.E - d.t0) / d.result.tscale;
  d.result.axisMin = (d.S - d.t0) / d.result.tscale;
  d.out.setBottomRange(d.result.axisMin, d.result.axisMax);
  d.out.beginPoints();
  return true;
}

// The ticked channels the first meter has, with their references.
void BulkView::pickChannels(Drawing& d) {
  d.meter = rack_.meter(0);
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!d.meter || !options.ticked[c] || c > d.meter->numChannels) continue;
    d.channels.push_back(c);
    d.references[c] = ReferenceOf(rack_, c).reference;
  }
}

// Each complete bucket G drawn at its place on the time axis: its midpoint per channel through
// the channel's resampler, and its range with the envelope option.
BulkView::BucketSink BulkView::bucketSink(Drawing& d) {
  const int U = session_.upsamp;
  const int D = session_.downsamp;
  return [this, &d, U, D](long long G, const std::vector<BucketRange>& ranges) {
    const double X = (static_cast<double>(G) * static_cast<double>(d.w) / d.sps + d.startMin * 60) /
                     d.result.tscale;
    for (size_t k = 0; k < d.channels.size(); ++k) {
      const int c = d.channels[k];
      const double m = (ranges[k].max + ranges[k].min) / 2;
      double y = 0;
      if (d.resamplers[c].take(m, U, D, y)) {
        d.out.addPoint(c, X, y);
        ++d.result.pointsDrawn;
      }
      if (options.envelope) d.out.addEnvelope(c, X, ranges[k].min, ranges[k].max);
    }
  };
}

BucketExtremes BulkView::extremesFor(Drawing& d) {
  return BucketExtremes(*d.meter, d.channels, options.relative, d.references, history_.lastAbsPower,
                        history_.stats, options.method);
}

// The whole run's buckets as the load made them ready, when the window is the whole run at the
// width they were made for.
bool BulkView::drawFromOverviewIfReady(Drawing& d, const BucketSink& emit) {
  const BulkOverview* overview = session_.overview.get();
  const bool ready = d.meter && options.useIndex && options.method == ExtremesMethod::Fastest &&
                     overview && d.startMin == 0 && d.endMin == overview->endMinutes &&
                     d.w == overview->width && overview->describes(session_.bulkFile);
  if (!ready) return false;
  BucketExtremes extremes = extremesFor(d);
  if (!extremes.takesSummaries() ||
      !drawFromOverview(*overview, extremes, emit, d.job, d.result, d.G))
    return false;
  extremes.settle();
  d.result.fromOverview = true;
  return true;
}

// The drawing from the index beside the file; a second try with an index built afresh should
// the first turn out damaged on the way.
bool BulkView::drawFromIndexFile(Drawing& d, const BucketSink& emit) {
  if (!d.meter || !options.useIndex || options.method != ExtremesMethod::Fastest) return false;
  BulkIndex idx;
  for (int attempt = 0; attempt < 2 && !session_.canceljob; ++attempt) {
    BucketExtremes extremes = extremesFor(d);
    if (!extremes.takesSummaries() || !indexFor(session_.bulkFile, idx, d.job, session_)) break;

    const KeptChannels kept = keepChannels(history_, *d.meter);
    d.file.chunkRecords = 1;
    if (drawFromIndex(idx, d.file, d.S, d.E, d.w, extremes, d.channels, emit, d.job, d.result,
                      d.G)) {
      extremes.settle();
      d.result.vectorReadings = extremes.vectorReadings();
      d.result.fromIndex = true;
      return true;
    }
    restoreChannels(kept, history_, *d.meter);
    idx.close();
    std::remove(BulkIndexPath(session_.bulkFile).c_str());
    restartDrawing(d);
    d.file.chunkRecords = 64;
  }
  return false;
}

// The drawing undone: no bucket emitted, the graph emptied and begun again.
void BulkView::restartDrawing(Drawing& d) {
  d.G = 0;
  d.resamplers = {};
  d.result.pointsDrawn = 0;
  d.result.drawn = false;
  d.result.recordsRead = 0;
  d.out.clear();
  d.out.setBottomRange(d.result.axisMin, d.result.axisMax);
  d.out.beginPoints();
}

// Skip: only the stamps of the records before the window are read.
void BulkView::skipToWindow(Drawing& d) {
  while (d.cur < d.S && !session_.canceljob && d.index + 1 < d.file.records()) {
    const uint8_t* rec = d.file.record(++d.index);
    if (!rec) break;
    d.cur = ReadStamp(rec).seconds();
    d.job.step(d.index, d.cur - d.t0, d.S - d.t0);
  }
}

// The drawing from the records: every scan from the window's first record on, bucket by bucket,
// up to the record whose stamp less a second passes the window's end.
void BulkView::drawFromRecords(Drawing& d, const BucketSink& emit) {
  d.result.drawn = true;
  BucketExtremes extremes = extremesFor(d);
  std::vector<BucketRange> ranges;
  const long long w = d.w;
  long long i = 0;  // scans in the bucket so far
  const size_t first = d.index;
  while (d.cur - 1 <= d.E && !session_.canceljob) {
    const uint8_t* rec = d.file.record(d.index);
    if (!rec) {
      d.result.error = BulkReadErrorText(session_.bulkFile, d.file.lastError());
      break;
    }
    ++d.result.recordsRead;
    int s = 0;
    while (s < kScansPerBlock) {
      const int n = static_cast<int>(std::min<long long>(kScansPerBlock - s, w - i));
      extremes.add(rec, s, n);
      s += n;
      i += n;
      if (i < w) continue;
      i = 0;
      extremes.finish(ranges);
      emit(d.G, ranges);
      ++d.G;
    }
    if (d.index + 1 >= d.file.records()) break;
    const uint8_t* next = d.file.record(++d.index);
    if (!next) {
      d.result.error = BulkReadErrorText(session_.bulkFile, d.file.lastError());
      break;
    }
    d.cur = ReadStamp(next).seconds();
    d.job.step(d.index - first, d.cur - d.S, d.E - d.S);
  }
  extremes.settle();
  d.result.vectorReadings = extremes.vectorReadings();
}

// The graph's points ended, a read error shown, and the counts and texts of the labels; the
// invalid readings counted are cleared for the next drawing.
void BulkView::finishView(Drawing& d) {
  BulkViewResult& result = d.result;
  result.cancelled = session_.canceljob;
  d.out.endPoints();
  if (!result.error.empty()) prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);

  result.buckets = d.G;
  result.scansUsed = d.G * d.w;
  result.pointsText = "Sampled from " + std::to_string(result.scansUsed) + " points of data";
  long long invalid = 0;
  for (int c = 0; c < kMaxChannels; ++c) {
    invalid += history_.stats[c].nanCount;
    history_.stats[c].nanCount = 0;
  }
  result.invalidReadings = invalid;
  result.fidelityText = FidelityText(invalid, result.scansUsed);
}

BulkViewResult BulkView::DisplayBulkGraph(const BulkWindow& fields) {
  BulkViewResult result;
  BulkJob job(session_, hooks);
  if (!job.ok()) return result;
  result.ran = true;
  BulkGraphSink none;
  BulkGraphSink& out = sink ? *sink : none;
  out.clear();

  const double startMin = fields.startMinutes();
  const double endMin = fields.endMinutes();
  if (endMin == startMin) return result;  // an empty window draws nothing

  BulkFileReader file;
  if (!job.openFile(file, result.error)) return result;

  ViewUnit(fields, result.tscale, result.unitText);
  Drawing d(result, job, file, out, startMin, endMin);
  d.sps = session_.bucket * 50.0 / 3.0;
  d.w = BucketWidth(endMin - startMin, session_.bucket, options.points);
  result.scanRate = d.sps;
  result.bucketWidth = d.w;
  result.fullResolution = d.w == 1;
  if (!startWindow(d)) return result;
  pickChannels(d);
  const BucketSink emit = bucketSink(d);

  bool drawn = drawFromOverviewIfReady(d, emit) || drawFromIndexFile(d, emit);
  if (session_.canceljob) drawn = true;
  if (!drawn) {
    skipToWindow(d);
    if (d.cur >= d.S && d.meter) drawFromRecords(d, emit);
  }
  finishView(d);
  return result;
}

}  // namespace zerin
