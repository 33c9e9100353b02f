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

}  // namespace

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
  const long long blocks = index.blocks();
  double cur = 0;
  if (index.stampSeconds(0, 0, cur) == BulkIndex::Entry::Damaged) return false;
  long long first = 0;
  if (cur < S) {
    first = index.findFirst(0, [S](double s) { return s >= S; });
    if (first == -2) return false;
    if (first == -1) return true;  // the window starts after the last record
    if (index.stampSeconds(0, first, cur) == BulkIndex::Entry::Damaged) return false;
  }
  result.drawn = true;
  long long scans = 0;
  long long last = first - 1;
  if (cur - 1 <= E) {
    const long long after = index.findFirst(first + 1, [E](double s) { return s - 1 > E; });
    if (after == -2) return false;
    last = after == -1 ? blocks - 1 : after - 1;
    scans = (last - first + 1) * kScansPerBlock;
  }

  NodeSummary part;
  uint32_t wanted = 0;
  for (int c : channels) wanted |= 1u << c;
  long long lastRead = -1;
  auto record = [&](long long block) {
    if (block != lastRead) ++result.recordsRead;
    lastRead = block;
    return file.record(static_cast<size_t>(block + 1));
  };
  // Scans [from, to) of the window's blocks into the bucket.
  auto feed = [&](long long from, long long to) -> bool {
    while (from < to) {
      const long long block = first + from / kScansPerBlock;
      const int s = static_cast<int>(from % kScansPerBlock);
      if (s != 0 || to - from < kScansPerBlock) {
        const int n = static_cast<int>(std::min<long long>(kScansPerBlock - s, to - from));
        const uint8_t* rec = record(block);
        if (!rec) return false;
        extremes.add(rec, s, n);
        from += n;
        continue;
      }
      // The largest node that starts here and lies within the stretch.
      const long long whole = (to - from) / kScansPerBlock;
      int level = 0;
      long long size = 1;
      while (level + 1 < index.levels() && block % (size * kIndexFanOut) == 0 &&
             size * kIndexFanOut <= whole) {
        ++level;
        size *= kIndexFanOut;
      }
      bool mixed = true;
      for (; mixed; --level, size /= kIndexFanOut) {
        const BulkIndex::Entry e = index.summaries(level, block / size, wanted, part);
        if (e == BulkIndex::Entry::Damaged) return false;
        // A class on both sides of the value where the conversion folds back: its min and max
        // do not bound its corrected values; the level below (or the block) does.
        mixed = e == BulkIndex::Entry::Mixed || extremes.foldsWithin(part);
        if (!mixed || level == 0) break;
      }
      if (mixed) {  // a level-0 block the index cannot stand in for: its readings
        const uint8_t* rec = record(block);
        if (!rec) return false;
        extremes.add(rec, 0, kScansPerBlock);
      } else {
        extremes.addSummary(part);
      }
      from += size * kScansPerBlock;
    }
    return true;
  };

  std::vector<BucketRange> ranges;
  const long long complete = scans / w;
  for (long long k = 0; k < complete && !session_.canceljob; ++k) {
    if (!feed(k * w, (k + 1) * w)) return false;
    extremes.finish(ranges);
    emit(G, ranges);
    ++G;
    if (k % 16 == 0) job.step(0, static_cast<double>(k), static_cast<double>(complete));
  }
  if (!session_.canceljob && !feed(complete * w, scans)) return false;
  if (scans > 0) {
    const uint8_t* rec = record(last);
    if (!rec) return false;
    extremes.setLastScan(rec + kBulkScanBytes * (kScansPerBlock - 1));
  }
  return !index.damaged();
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
  const double bucket = session_.bucket;
  const double sps = bucket * 50.0 / 3.0;
  const long long w = BucketWidth(endMin - startMin, bucket, options.points);
  result.scanRate = sps;
  result.bucketWidth = w;
  result.fullResolution = w == 1;

  size_t index = 1;
  const uint8_t* firstRecord = file.record(index);
  if (!firstRecord) {
    result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
    prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
    return result;
  }
  const double t0 = ReadStamp(firstRecord).seconds();
  double cur = t0;
  const double S = t0 + startMin * 60;
  const double E = t0 + endMin * 60;
  result.axisMax = (E - t0) / result.tscale;
  result.axisMin = (S - t0) / result.tscale;
  out.setBottomRange(result.axisMin, result.axisMax);
  out.beginPoints();

  TUSBOPM* meter = rack_.meter(0);
  std::vector<int> channels;
  std::array<double, 24> references{};
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!meter || !options.ticked[c] || c > meter->numChannels) continue;
    channels.push_back(c);
    references[c] = ReferenceOf(rack_, c).reference;
  }

  std::array<Resampler, 24> resamplers{};
  const int U = session_.upsamp;
  const int D = session_.downsamp;
  const BucketSink emit = [&](long long G, const std::vector<BucketRange>& ranges) {
    const double X =
        (static_cast<double>(G) * static_cast<double>(w) / sps + startMin * 60) / result.tscale;
    for (size_t k = 0; k < channels.size(); ++k) {
      const int c = channels[k];
      const double m = (ranges[k].max + ranges[k].min) / 2;
      double y = 0;
      if (resamplers[c].take(m, U, D, y)) {
        out.addPoint(c, X, y);
        ++result.pointsDrawn;
      }
      if (options.envelope) out.addEnvelope(c, X, ranges[k].min, ranges[k].max);
    }
  };

  long long G = 0;
  bool drawn = false;
  // The whole run, made ready by the load.
  const BulkOverview* overview = session_.overview.get();
  if (meter && options.useIndex && options.method == ExtremesMethod::Fastest && overview &&
      startMin == 0 && endMin == overview->endMinutes && w == overview->width &&
      overview->describes(session_.bulkFile)) {
    BucketExtremes extremes(*meter, channels, options.relative, references, history_.lastAbsPower,
                            history_.stats, options.method);
    if (extremes.takesSummaries() && drawFromOverview(*overview, extremes, emit, job, result, G)) {
      extremes.settle();
      result.fromOverview = true;
      drawn = true;
    }
  }
  if (!drawn && meter && options.useIndex && options.method == ExtremesMethod::Fastest) {
    BulkIndex idx;
    // A second try with an index built afresh should the first turn out damaged on the way.
    for (int attempt = 0; attempt < 2 && !drawn && !session_.canceljob; ++attempt) {
      BucketExtremes extremes(*meter, channels, options.relative, references, history_.lastAbsPower,
                              history_.stats, options.method);
      if (!extremes.takesSummaries() || !indexFor(session_.bulkFile, idx, job, session_)) break;

      // What the drawing changes, kept to start again should the index turn out damaged.
      const std::array<double, 24> lastAbsPower = history_.lastAbsPower;
      std::array<int, 24> nanCounts{};
      std::array<TCHRecord, 24> records{};
      for (int c = 0; c < 24; ++c) {
        nanCounts[c] = history_.stats[c].nanCount;
        records[c] = meter->chBuffer[c];
      }
      file.chunkRecords = 1;
      if (drawFromIndex(idx, file, S, E, w, extremes, channels, emit, job, result, G)) {
        extremes.settle();
        result.vectorReadings = extremes.vectorReadings();
        result.fromIndex = true;
        drawn = true;
        break;
      }
      history_.lastAbsPower = lastAbsPower;
      for (int c = 0; c < 24; ++c) {
        history_.stats[c].nanCount = nanCounts[c];
        meter->chBuffer[c] = records[c];
      }
      idx.close();
      std::remove(BulkIndexPath(session_.bulkFile).c_str());
      G = 0;
      resamplers = {};
      result.pointsDrawn = 0;
      result.drawn = false;
      result.recordsRead = 0;
      out.clear();
      out.setBottomRange(result.axisMin, result.axisMax);
      out.beginPoints();
      file.chunkRecords = 64;
    }
  }
  if (session_.canceljob) drawn = true;

  // Skip: only the stamps of the records before the window are read.
  while (!drawn && cur < S && !session_.canceljob && index + 1 < file.records()) {
    const uint8_t* rec = file.record(++index);
    if (!rec) break;
    cur = ReadStamp(rec).seconds();
    job.step(index, cur - t0, S - t0);
  }

  if (!drawn && cur >= S && meter) {
    result.drawn = true;
    BucketExtremes extremes(*meter, channels, options.relative, references, history_.lastAbsPower,
                            history_.stats, options.method);
    std::vector<BucketRange> ranges;
    long long i = 0;  // scans in the bucket so far
    const size_t first = index;
    while (cur - 1 <= E && !session_.canceljob) {
      const uint8_t* rec = file.record(index);
      if (!rec) {
        result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
        break;
      }
      ++result.recordsRead;
      int s = 0;
      while (s < kScansPerBlock) {
        const int n = static_cast<int>(std::min<long long>(kScansPerBlock - s, w - i));
        extremes.add(rec, s, n);
        s += n;
        i += n;
        if (i < w) continue;
        i = 0;
        extremes.finish(ranges);
        emit(G, ranges);
        ++G;
      }
      if (index + 1 >= file.records()) break;
      const uint8_t* next = file.record(++index);
      if (!next) {
        result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
        break;
      }
      cur = ReadStamp(next).seconds();
      job.step(index - first, cur - S, E - S);
    }
    extremes.settle();
    result.vectorReadings = extremes.vectorReadings();
  }
  result.cancelled = session_.canceljob;
  out.endPoints();
  if (!result.error.empty()) prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);

  result.buckets = G;
  result.scansUsed = G * w;
  result.pointsText = "Sampled from " + std::to_string(result.scansUsed) + " points of data";
  long long invalid = 0;
  for (int c = 0; c < kMaxChannels; ++c) {
    invalid += history_.stats[c].nanCount;
    history_.stats[c].nanCount = 0;
  }
  result.invalidReadings = invalid;
  result.fidelityText = FidelityText(invalid, result.scansUsed);
  return result;
}

}  // namespace zerin
