#include "bulk/bulk_job.h"

#include <algorithm>
#include <cmath>

#include "seams/prompts.h"
#include "seams/pump.h"

namespace zerin {

BulkJob::BulkJob(BulkSession& session, BulkJobHooks* hooks) : session_(session), hooks_(hooks) {
  if (session_.jobRunning) return;
  owns_ = true;
  session_.jobRunning = true;
  session_.canceljob = false;
  if (hooks_) hooks_->jobStarted();
}

BulkJob::~BulkJob() {
  if (!owns_) return;
  session_.jobRunning = false;
  if (hooks_) {
    hooks_->progress(0);
    hooks_->jobEnded();
  }
}

std::string BulkReadErrorText(const std::string& file, const std::string& reason) {
  return "Cannot read the bulk file " + file + ": " + reason;
}

bool BulkJob::openFile(BulkFileReader& reader, std::string& error) {
  if (session_.bulkFile.empty() || !(session_.bucket > 0)) {
    error = "There is no bulk file: capture a run or load a bulk file first";
  } else if (!reader.open(session_.bulkFile, error)) {
    error = BulkReadErrorText(session_.bulkFile, error);
  } else if (reader.records() < 2) {
    error = BulkReadErrorText(session_.bulkFile, "it holds no data record");
    reader.close();
  } else {
    return true;
  }
  prompts().message(MsgKind::Error, MsgButtons::Ok, error);
  return false;
}

void BulkJob::step(size_t recordNumber, double done, double whole) {
  if (recordNumber % kPumpEveryRecords != 0) return;
  if (hooks_) {
    const double f = std::floor(done / whole * 100);
    const int position = std::isfinite(f) ? static_cast<int>(std::clamp(f, 0.0, 100.0)) : 0;
    if (position != lastProgress_) hooks_->progress(position);
    lastProgress_ = position;
  }
  pumpMessages();
}

}  // namespace zerin
