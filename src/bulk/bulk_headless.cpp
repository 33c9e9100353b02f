#include "bulk/bulk_headless.h"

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

BulkExportResult RunHeadlessExport(DeviceRack& rack, Acquisition& acq,
                                   const HeadlessExportOptions& options, std::string& error) {
  BulkSession session;
  const BulkLoadResult loaded = LoadBulkFile(session, options.bulkFile);
  if (!loaded.loaded) {
    error = loaded.error.empty() ? "No such bulk file: " + options.bulkFile : loaded.error;
    return {};
  }
  BulkExportRequest request;
  request.csvSelected = true;
  request.fileName = options.csvFile;
  request.append = options.append;
  request.comment = options.comment;
  request.relative = options.relative;
  BulkWindow& w = request.window;
  if (!ParseHms(options.start, w.startH, w.startM, w.startS)) {
    error = "Not a time (H:M:S): " + options.start;
    return {};
  }
  if (options.interval.empty()) {
    w.intH = loaded.header.hours;
    w.intM = loaded.header.minutes;
    w.intS = loaded.header.seconds;
  } else if (!ParseHms(options.interval, w.intH, w.intM, w.intS)) {
    error = "Not a time (H:M:S): " + options.interval;
    return {};
  }
  const int rate = RateIndexOf(options.rate);
  if (rate < 0) {
    error = "Not a rate of the rate selector: " + options.rate;
    return {};
  }
  SelectRate(rate, session.upsamp, session.downsamp);
  if (options.channels.empty()) request.ticked.fill(true);
  for (int c : options.channels) {
    if (c < 0 || c >= 24) {
      error = "No such channel: " + std::to_string(c + 1);
      return {};
    }
    request.ticked[c] = true;
  }
  TFiles csv;
  csv.sepChar = csv.regional.csvSeparator;
  BulkExport exporter(rack, acq, session, csv);
  BulkExportResult result = exporter.WriteToFile(request);
  if (!result.written) error = result.error;
  return result;
}

}  // namespace zerin
