// The bulk analysis view: draws a time window of the current bulk file. Consecutive scans are
// grouped into buckets of w scans, w chosen so that any window yields about 1000 buckets; each
// bucket is drawn as the midpoint of its largest and smallest value per ticked channel, thinned
// further by the resampler at the selected rate. The time of a scan comes from its position at
// the run's average scan rate; the records' stamps only find the window's first record.
//
// Run logic only: points go to a BulkGraphSink, progress and button states to BulkJobHooks,
// file problems to the prompts seam; the label texts come back in the result.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bulk/bucket_extremes.h"
#include "bulk/bulk_session.h"
#include "bulk/bulk_sinks.h"
#include "bulk/bulk_window.h"
#include "rack/channel_history.h"
#include "rack/rack.h"

namespace zerin {

inline constexpr const char* kFullResolutionText = "Full Resolution";
inline constexpr const char* kFidelityLabel = "Average Data Fidelity: ";
inline constexpr const char* kFidelityStartText = "100%";
inline constexpr const char* kNoFidelityText = "n/a";

struct BulkViewOptions {
  // Entries 0..23 of the channel list (channels 1..24 of the first meter).
  std::array<bool, 24> ticked{};
  bool relative = false;  // "Measure Relative Power"
  // Each bucket's smallest and largest value sent besides its midpoint (addEnvelope).
  bool envelope = false;
  // How each bucket's readings are reduced (the same results whichever; for checks).
  ExtremesMethod method = ExtremesMethod::Fastest;
  // Whole blocks inside a bucket are taken from the min/max index beside the bulk file (built
  // first when it is missing or does not match the file); the same results either way.
  bool useIndex = true;
  // Buckets the window is cut into, about (0: about 1000, the panel's rule).
  long long points = 0;
};

struct BulkViewResult {
  bool ran = false;    // false: another update or export was running; nothing happened
  bool drawn = false;  // the window reached a record (false for an empty window)
  bool cancelled = false;
  std::string error;  // the bulk file could not be read (already shown to the operator)

  int tscale = 1;               // seconds per X unit
  std::string unitText;         // lblUnitT: "Seconds", "Minutes" or "Hours"
  bool fullResolution = false;  // lblRes shown: every point stands for one scan
  long long bucketWidth = 0;    // w, scans per bucket
  double scanRate = 0;          // scans per second of the run
  double axisMin = 0;           // bottom axis range sent to the sink
  double axisMax = 0;
  long long buckets = 0;      // G, complete buckets
  long long pointsDrawn = 0;  // edSamplingRate: points of all channels together
  long long scansUsed = 0;    // G x w
  long long invalidReadings = 0;
  long long vectorReadings = 0;  // readings the vector loop took
  bool fromIndex = false;        // the min/max index stood in for the whole blocks
  bool fromOverview = false;     // the whole run's buckets as the load made them ready
  long long recordsRead = 0;     // bulk file records read for the drawing (each once)
  std::string pointsText;        // lbltpoints: "Sampled from N points of data"
  std::string fidelityText;      // lblFidelity: "%3.3f %%", or "n/a" without a complete bucket
};

class BulkIndex;
struct BulkOverview;
class BulkFileReader;
class BulkJob;

class BulkView {
 public:
  BulkView(DeviceRack& rack, ChannelHistory& history, BulkSession& session)
      : rack_(rack), history_(history), session_(session) {}

  BulkViewOptions options;
  BulkGraphSink* sink = nullptr;
  BulkJobHooks* hooks = nullptr;

  // cbSamplingRateChange: item `index` of the rate selector (-1: none selected).
  void SelectRate(int index);
  // "Update Graph": the rate of item `rateIndex`, then the window of the panel's fields.
  BulkViewResult UpdateGraph(const BulkWindow& fields, int rateIndex);
  // Draws the window start .. start + interval (field by field).
  BulkViewResult DisplayBulkGraph(const BulkWindow& fields);
  // "Cancel": a running update or export stops after the record in progress.
  void Cancel() { session_.canceljob = true; }

 private:
  using BucketSink = std::function<void(long long, const std::vector<BucketRange>&)>;
  bool drawFromOverview(const BulkOverview& overview, BucketExtremes& extremes,
                        const BucketSink& emit, BulkJob& job, BulkViewResult& result, long long& G);
  bool drawFromIndex(BulkIndex& index, BulkFileReader& file, double S, double E, long long w,
                     BucketExtremes& extremes, const std::vector<int>& channels,
                     const BucketSink& emit, BulkJob& job, BulkViewResult& result, long long& G);

  // The steps of DisplayBulkGraph, on one window's drawing.
  struct Drawing;
  bool startWindow(Drawing& d);
  void pickChannels(Drawing& d);
  BucketSink bucketSink(Drawing& d);
  BucketExtremes extremesFor(Drawing& d);
  bool drawFromOverviewIfReady(Drawing& d, const BucketSink& emit);
  bool drawFromIndexFile(Drawing& d, const BucketSink& emit);
  void restartDrawing(Drawing& d);
  void skipToWindow(Drawing& d);
  void drawFromRecords(Drawing& d, const BucketSink& emit);
  void finishView(Drawing& d);

  DeviceRack& rack_;
  ChannelHistory& history_;
  BulkSession& session_;
};

// The X unit of a window from its interval fields: hours win over minutes over seconds.
void ViewUnit(const BulkWindow& fields, int& tscale, std::string& unitText);
// w = ceiling(window minutes x bucket), at least 1 (about 1000 buckets per window); with
// `points` > 0 about that many buckets instead.
long long BucketWidth(double windowMinutes, double bucket, long long points = 0);
// "%3.3f %%" of 100 - invalid / scans; "n/a" when no scan was used.
std::string FidelityText(long long invalid, long long scansUsed);

}  // namespace zerin
