#include "bulk/bulk_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bulk/bucket_extremes.h"
#include "bulk/bulk_job.h"
#include "bulk/resampler.h"
#include "measurement/references.h"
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

long long BucketWidth(double windowMinutes, double bucket) {
  const double w = std::ceil(windowMinutes * bucket);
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
  const long long w = BucketWidth(endMin - startMin, bucket);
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

  // Skip: only the stamps of the records before the window are read.
  while (cur < S && !session_.canceljob && index + 1 < file.records()) {
    const uint8_t* rec = file.record(++index);
    if (!rec) break;
    cur = ReadStamp(rec).seconds();
    job.step(index, cur - t0, S - t0);
  }

  TUSBOPM* meter = rack_.meter(0);
  std::vector<int> channels;
  std::array<double, 24> references{};
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!meter || !options.ticked[c] || c > meter->numChannels) continue;
    channels.push_back(c);
    references[c] = ReferenceOf(rack_, c).reference;
  }

  long long G = 0;
  if (cur >= S && meter) {
    result.drawn = true;
    BucketExtremes extremes(*meter, channels, options.relative, references, acq_.lastAbsPower,
                            acq_.stats, options.method);
    std::array<Resampler, 24> resamplers{};
    std::vector<BucketRange> ranges;
    const int U = session_.upsamp;
    const int D = session_.downsamp;
    long long i = 0;  // scans in the bucket so far
    const size_t first = index;
    while (cur - 1 <= E && !session_.canceljob) {
      const uint8_t* rec = file.record(index);
      if (!rec) {
        result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
        break;
      }
      int s = 0;
      while (s < kScansPerBlock) {
        const int n = static_cast<int>(std::min<long long>(kScansPerBlock - s, w - i));
        extremes.add(rec, s, n);
        s += n;
        i += n;
        if (i < w) continue;
        i = 0;
        extremes.finish(ranges);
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
    invalid += acq_.stats[c].nanCount;
    acq_.stats[c].nanCount = 0;
  }
  result.invalidReadings = invalid;
  result.fidelityText = FidelityText(invalid, result.scansUsed);
  return result;
}

}  // namespace zerin
