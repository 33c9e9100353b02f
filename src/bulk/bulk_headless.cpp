#include "bulk/bulk_headless.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bulk/bulk_store.h"
#include "bulk/resampler.h"
#include "storage/files.h"

namespace zerin {

namespace {
class HeadlessCaptureHooks final : public BulkCaptureHooks {
 public:
  HeadlessCaptureHooks(const HeadlessCaptureOptions& options) : options_(options) {}
  BulkAcquisition* capture = nullptr;
  void blockWritten(long long blocks) override {
    if (options_.blocksWritten) options_.blocksWritten(blocks);
  }
  void passDone(long long) override {
    if (options_.stopRequested && options_.stopRequested()) capture->acquisitionStop = true;
  }

 private:
  const HeadlessCaptureOptions& options_;
};
}  // namespace

BulkCaptureSummary RunHeadlessCapture(DeviceRack& rack, const HeadlessCaptureOptions& options) {
  BulkSession session;
  HeadlessCaptureHooks hooks(options);
  BulkAcquisition capture(rack, session, hooks);
  hooks.capture = &capture;
  capture.targetFile = options.file;
  capture.testLength = options.testLengthSeconds >= 0;
  capture.testLengthSeconds = options.testLengthSeconds < 0 ? 0 : options.testLengthSeconds;
  return capture.Run(CaptureMode::Bulk);
}

namespace {

// Loads the bulk file into `session` and reads the window, the rate selector's item and the
// ticked channels from the options; false with `error` saying what was wrong.
bool TakeWindow(const HeadlessBulkWindow& o, BulkSession& session, BulkWindow& w, int& rate,
                std::array<bool, 24>& ticked, std::string& error) {
  const BulkLoadResult loaded = LoadBulkFile(session, o.bulkFile);
  if (!loaded.loaded) {
    error = loaded.error.empty() ? "No such bulk file: " + o.bulkFile : loaded.error;
    return false;
  }
  if (!ParseHms(o.start, w.startH, w.startM, w.startS)) {
    error = "Not a time (H:M:S): " + o.start;
    return false;
  }
  if (o.interval.empty()) {
    w.intH = loaded.header.hours;
    w.intM = loaded.header.minutes;
    w.intS = loaded.header.seconds;
  } else if (!ParseHms(o.interval, w.intH, w.intM, w.intS)) {
    error = "Not a time (H:M:S): " + o.interval;
    return false;
  }
  rate = RateIndexOf(o.rate);
  if (rate < 0) {
    error = "Not a rate of the rate selector: " + o.rate;
    return false;
  }
  if (o.channels.empty()) ticked.fill(true);
  for (int c : o.channels) {
    if (c < 0 || c >= 24) {
      error = "No such channel: " + std::to_string(c + 1);
      return false;
    }
    ticked[c] = true;
  }
  return true;
}

}  // namespace

BulkExportResult RunHeadlessExport(DeviceRack& rack, ChannelHistory& history,
                                   const HeadlessExportOptions& options, std::string& error) {
  BulkSession session;
  BulkExportRequest request;
  int rate = 0;
  if (!TakeWindow(options, session, request.window, rate, request.ticked, error)) return {};
  SelectRate(rate, session.upsamp, session.downsamp);
  request.csvSelected = true;
  request.fileName = options.csvFile;
  request.append = options.append;
  request.comment = options.comment;
  request.relative = options.relative;
  TFiles csv;
  csv.sepChar = csv.regional.csvSeparator;
  BulkExport exporter(rack, history, session, csv);
  BulkExportResult result = exporter.WriteToFile(request);
  if (!result.written) error = result.error;
  return result;
}

namespace {

// Streams one CSV row per bucket: the view sends each taking-part channel's point (when the
// resampler yields one) and then its envelope, bucket by bucket.
class BucketRows final : public BulkGraphSink {
 public:
  BucketRows(std::FILE* file, const std::vector<int>& channels, int tscale)
      : file_(file), channels_(channels), tscale_(tscale) {
    for (int c = 0; c < 24; ++c) column_[c] = -1;
    for (size_t k = 0; k < channels.size(); ++k) column_[channels[k]] = static_cast<int>(k);
    cells_.resize(channels.size());
    std::fputs("Time", file_);
    for (int c : channels) std::fprintf(file_, ",CH%d min,CH%d max,CH%d", c + 1, c + 1, c + 1);
    std::fputs("\r\n", file_);
  }
  void addPoint(int channel, double x, double y) override {
    at(x);
    if (column_[channel] >= 0)
      cells_[column_[channel]].point = y, cells_[column_[channel]].drawn = true;
  }
  void addEnvelope(int channel, double x, double min, double max) override {
    at(x);
    if (column_[channel] < 0) return;
    Cell& cell = cells_[column_[channel]];
    cell.min = min;
    cell.max = max;
    cell.ranged = true;
  }
  void endPoints() override { flush(); }
  long long rows = 0;

 private:
  struct Cell {
    double min = 0, max = 0, point = 0;
    bool ranged = false, drawn = false;
  };
  void at(double x) {
    if (open_ && x != x_) flush();
    open_ = true;
    x_ = x;
  }
  void flush() {
    if (!open_) return;
    std::fprintf(file_, "%.6f", x_ * tscale_);
    for (Cell& cell : cells_) {
      if (cell.ranged)
        std::fprintf(file_, ",%.10g,%.10g", cell.min, cell.max);
      else
        std::fputs(",,", file_);
      if (cell.drawn)
        std::fprintf(file_, ",%.10g", cell.point);
      else
        std::fputs(",", file_);
      cell = {};
    }
    std::fputs("\r\n", file_);
    ++rows;
    open_ = false;
  }
  std::FILE* file_;
  std::vector<int> channels_;
  int tscale_;
  std::array<int, 24> column_{};
  std::vector<Cell> cells_;
  bool open_ = false;
  double x_ = 0;
};

}  // namespace

HeadlessViewResult RunHeadlessView(DeviceRack& rack, ChannelHistory& history,
                                   const HeadlessViewOptions& options, std::string& error) {
  HeadlessViewResult result;
  BulkSession session;
  BulkWindow w;
  int rate = 0;
  BulkView view(rack, history, session);
  if (!TakeWindow(options, session, w, rate, view.options.ticked, error)) return result;
  if (options.points < 0) {
    error = "Not a number of points: " + std::to_string(options.points);
    return result;
  }
  view.options.envelope = true;
  view.options.relative = options.relative;
  view.options.points = options.points;
  std::vector<int> channels;
  const TUSBOPM* meter = rack.meter(0);
  for (int c = 0; c < 24; ++c)
    if (view.options.ticked[c] && meter && c <= meter->numChannels) channels.push_back(c);
  std::FILE* out = nullptr;
  if (!options.csvFile.empty()) {
    out = std::fopen(options.csvFile.c_str(), "w");
    if (!out) {
      error = "Cannot write " + options.csvFile + ": " + std::strerror(errno);
      return result;
    }
  }
  int tscale = 1;
  std::string unit;
  ViewUnit(w, tscale, unit);
  std::unique_ptr<BucketRows> rows;
  if (out) {
    rows = std::make_unique<BucketRows>(out, channels, tscale);
    view.sink = rows.get();
  }
  result.view = view.UpdateGraph(w, rate);
  if (rows) result.rows = rows->rows;
  if (out && std::fclose(out) != 0 && error.empty())
    error = "Cannot write " + options.csvFile + ": " + std::strerror(errno);
  if (!result.view.error.empty() && error.empty()) error = result.view.error;
  return result;
}

}  // namespace zerin
