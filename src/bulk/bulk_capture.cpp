#include "bulk/bulk_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bulk/bulk_block.h"
#include "bulk/bulk_index.h"
#include "bulk/meter_tables.h"
#include "bulk/scope_trace.h"
#include "rack/run_journal_feed.h"
#include "seams/clock.h"
#include "seams/prompts.h"
#include "seams/pump.h"
#include "storage/file_io.h"
#include "usb/version.h"

namespace zerin {

namespace {
constexpr uint8_t kBulkSpeed = 4;
constexpr uint8_t kSpeedOff = 0;

std::string systemText() { return std::strerror(errno ? errno : EIO); }

// SetSamplingSpeed goes to the meter the link addressed last: address the first meter first.
void setSpeed(TUSBOPM& meter, uint8_t code) {
  meter.Select();
  meter.SetSamplingSpeed(code);
}
}  // namespace

bool SendSamplingSpeed(DeviceRack& rack, int code) {
  TUSBOPM* meter = rack.meter(0);
  if (!meter || code < 0 || code > 9) return false;
  setSpeed(*meter, static_cast<uint8_t>(code));
  return true;
}

void BulkAcquisition::fail(BulkCaptureSummary& summary, const std::string& text) {
  if (summary.error.empty()) {
    summary.error = text;
    prompts().message(MsgKind::Error, MsgButtons::Ok, text);
  }
  acquisitionStop = true;
}

// Creates the bulk file empty, with a placeholder for the header record.
bool BulkAcquisition::createFile(BulkCaptureSummary& summary) {
  path_ = targetFile.empty() ? session_.tempBulkPath() : targetFile;
  errno = 0;
  file_ = io::FOpen(path_, "wb");
  if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);  // one write per record, failures at once
  const TBuffer placeholder{};
  if (!file_ || io::FWrite(placeholder.data(), kBulkRecordBytes, file_) != kBulkRecordBytes) {
    fail(summary, "Cannot create the bulk file " + path_ + ": " + systemText());
    if (file_) io::FClose(file_);
    file_ = nullptr;
    std::remove(path_.c_str());  // no part of a record is left as a bulk file
    return false;
  }
  session_.bulkFile = path_;
  session_.capturedFile = path_;
  session_.overview = nullptr;
  // An index of the file's earlier content must not be taken for this run's.
  std::remove(BulkIndexPath(path_).c_str());
  std::string indexError;
  index_.begin(path_, indexError);  // without it, the first view builds the index
  openJournal();
  // The first meter's tables beside the file: a view or export without a meter converts with
  // them.
  if (const TUSBOPM* meter = rack_.meter(0)) {
    std::string error;
    if (!SaveMeterTables(*meter, MeterTablesPath(path_), error))
      prompts().notice(MsgKind::Warning,
                       error +
                           " A view or export of this capture then needs a meter's tables "
                           "(--simulate N or --port, or the window with a meter).");
  }
  return true;
}

// The journal's failures are told once; the capture goes on (the bulk file holds the data).
void BulkAcquisition::journalFailed(const std::string& text) {
  if (!journalError_.empty()) return;
  journalError_ = text;
  prompts().notice(MsgKind::Warning, text);
}

void BulkAcquisition::openJournal() {
  journalError_.clear();
  journal_.onError = [this](const std::string& text) { journalFailed(text); };
  std::string error;
  if (!journal_.Open(JournalPathFor(path_), GetAppVersion(), error, true)) {
    journalFailed(error);
    return;
  }
  JournalRunStart run;
  run.mode = "bulk";
  run.testLengthMs = testLength ? int64_t{testLengthSeconds} * 1000 : -1;
  run.meters = {JournalMeterOf(rack_, 0)};
  for (int c = 0; c < kMaxChannels; ++c) run.tickedSlots.push_back(c);
  journal_.runStarted(run);
}

// Sample numbers count scans along the run: block k holds samples 50 k .. 50 k + 49.
void BulkAcquisition::journalBlock(int received) {
  const long long first = blocks_ * kScansPerBlock;
  for (int s = 0; s < kScansPerBlock; ++s) {
    for (int c = 0; c < kMaxChannels; ++c)
      if ((s * kMaxChannels + c + 1) * 3 > received)
        journal_.standIn(static_cast<int>(first + s), c);
    journal_.sampleDone(static_cast<int>(first + s));
  }
}

// One block: fetched, stamped with the local time read just before the request, appended.
bool BulkAcquisition::bulkPass(TUSBOPM& meter, BulkCaptureSummary& summary) {
  hooks_.progressBar(true, progress());
  const LocalDateTime now = clock().localNow();
  const int hour = clock_.correctedHour(now);
  const int received = FetchBulkBlock(meter, buffer_);
  WriteStamp(buffer_.data(), {hour, now.minute, now.second, now.msec / 4});
  errno = 0;
  if (io::FWrite(buffer_.data(), kBulkRecordBytes, file_) != kBulkRecordBytes) {
    fail(summary, "Cannot write the bulk file " + path_ + ": " + systemText() +
                      ". The capture was stopped after " + std::to_string(blocks_) + " blocks.");
    return false;
  }
  index_.add(buffer_.data());
  journalBlock(received);
  ++blocks_;
  lastStampMinutes_ = hour * 60.0 + now.minute + now.second / 60.0;
  hooks_.progressBar(true, progress());
  hooks_.blockWritten(blocks_);
  return true;
}

int BulkAcquisition::progress() const {
  if (!testLength || testLengthSeconds <= 0) return -1;
  const uint64_t elapsed = clock().monotonicMillis() - startedMs_;
  const uint64_t planned = static_cast<uint64_t>(testLengthSeconds) * 1000;
  return static_cast<int>(std::min<uint64_t>(100, elapsed * 100 / planned));
}

// Resets the counts and gets the file or the scope ready; false (the summary says why) when
// there is nothing to capture from or into.
bool BulkAcquisition::beginCapture(TUSBOPM* meter, CaptureMode mode, BulkCaptureSummary& summary) {
  hooks_.hideAnalysisPanel();
  passCount_ = 0;
  endedByLength_ = false;
  blocks_ = 0;
  if (!meter || (mode == CaptureMode::Scope && !scope)) {
    summary.error = "No meter is open";
    prompts().message(MsgKind::Error, MsgButtons::Ok, summary.error);
    return false;
  }
  if (mode == CaptureMode::Bulk) {
    if (!createFile(summary)) return false;
    hooks_.countText(kInProgressText);
  } else {
    hooks_.scopeStarted();
    scope->Prepare();
  }
  return true;
}

// The time left shown, and the stop once the test length has passed.
void BulkAcquisition::checkTestLength(double endMinutes, long long endSeconds) {
  const LocalDateTime at = clock().localNow();
  const double now = clock_.minutes(at);
  hooks_.timeLeft(TimeLeftText(endMinutes - now));
  if (clock_.seconds(at) > endSeconds) {
    endedByLength_ = true;
    hooks_.endedByTestLength();
    acquisitionStop = true;
    hooks_.timeLeft("");
  }
}

// The meter back to rest, the file finished and the run's end in the journal.
void BulkAcquisition::endCapture(TUSBOPM& meter, CaptureMode mode, BulkCaptureSummary& summary) {
  setSpeed(meter, kSpeedOff);
  if (mode == CaptureMode::Bulk) {
    finishFile(summary);
    journal_.runEnded(static_cast<int>(blocks_ * kScansPerBlock), !summary.error.empty() ? "fault"
                                                                  : endedByLength_ ? "test length"
                                                                                   : "stop");
    journal_.Close();
    summary.journalError = journalError_;
  } else
    hooks_.scopeEnded();
  hooks_.progressBar(false, 0);
}

BulkCaptureSummary BulkAcquisition::Run(CaptureMode mode) {
  BulkCaptureSummary summary;
  TUSBOPM* meter = rack_.meter(0);
  if (!beginCapture(meter, mode, summary)) return summary;

  acquisitionStop = false;
  const LocalDateTime started = clock().localNow();
  clock_.start(started);
  startedMs_ = clock().monotonicMillis();
  const double end = clock_.minutes(started) + testLengthSeconds / 60.0;
  // The end is passed strictly after it, in whole seconds (sixtieths of a minute would round
  // some ends a second early).
  const long long endSeconds = clock_.seconds(started) + testLengthSeconds;
  setSpeed(*meter, kBulkSpeed);

  do {
    pumpMessages();
    if (testLength && !acquisitionStop) checkTestLength(end, endSeconds);
    ++passCount_;
    if (mode == CaptureMode::Bulk)
      bulkPass(*meter, summary);
    else {
      const ScopeTraceResult r = scope->Pass();
      hooks_.scopePassed(r.armed, r.triggered);
    }
    hooks_.passDone(passCount_);
  } while (!acquisitionStop);

  endCapture(*meter, mode, summary);
  return summary;
}

// Closes the file, cut back to the whole records written.
void BulkAcquisition::closeFile(BulkCaptureSummary& summary) {
  const bool closed = io::FClose(file_) == 0;
  file_ = nullptr;
  if (!closed && summary.error.empty())
    fail(summary, "Cannot write the bulk file " + path_ + ": " + systemText());
  // A record cut short by a failed write is not part of the run.
  std::error_code ec;
  std::filesystem::resize_file(path_, (1 + blocks_) * kBulkRecordBytes, ec);
}

// The file opened again with its first data record read into `record`; null (the summary says
// why) when that fails.
std::FILE* BulkAcquisition::reopenForHeader(TBuffer& record, BulkCaptureSummary& summary) {
  errno = 0;
  std::FILE* f = io::FOpen(path_, "r+b");
  if (!f || std::fseek(f, static_cast<long>(kBulkRecordBytes), SEEK_SET) != 0 ||
      std::fread(record.data(), 1, kBulkRecordBytes, f) != kBulkRecordBytes) {
    if (f) io::FClose(f);
    fail(summary, "Cannot reopen the bulk file " + path_ + " to write its header: " + systemText() +
                      ". Its " + std::to_string(blocks_) + " blocks are kept without a header.");
    index_.abandon();
    return nullptr;
  }
  return f;
}

// The run's length from the stamp of its first record to the last block written.
HmsSplit BulkAcquisition::runLength(const TBuffer& record, BulkCaptureSummary& summary) const {
  double length = lastStampMinutes_ - ReadStamp(record.data()).minutes();
  // A clock set back during the capture would give a negative length: count it as the least.
  if (length <= 0) length = 1.0 / 60.0;
  const HmsSplit t = SplitMinutes(length);
  summary.length = t;
  summary.lengthMinutes = length;
  summary.lengthText = TestLengthLabelText(t);
  return t;
}

// The header over the first data record's bytes, written at the start of the file, which is
// closed; false (the summary says why) when that fails.
bool BulkAcquisition::writeHeaderRecord(std::FILE* f, TBuffer& record, const BulkHeader& header,
                                        BulkCaptureSummary& summary) {
  WriteHeader(record.data(), header);
  errno = 0;
  bool written = std::fseek(f, 0, SEEK_SET) == 0 &&
                 io::FWrite(record.data(), kBulkRecordBytes, f) == kBulkRecordBytes;
  written = io::FClose(f) == 0 && written;
  if (!written) {
    fail(summary, "Cannot write the header of the bulk file " + path_ + ": " + systemText());
    index_.abandon();
  }
  return written;
}

// Closes the file, writes the header record and describes the run.
void BulkAcquisition::finishFile(BulkCaptureSummary& summary) {
  closeFile(summary);
  summary.blocks = blocks_;
  summary.samples = 50 * blocks_;
  if (blocks_ == 0) {
    index_.abandon();
    hooks_.countText("0");
    return;  // nothing was captured: there is no run to describe
  }
  session_.bulksaved = false;
  summary.countText = std::to_string(summary.samples);
  summary.totalCountText = CountLabelText(summary.samples);
  hooks_.countText(summary.countText);

  // Start: the stamp of record 1 as it stands in the file.
  TBuffer record{};
  std::FILE* f = reopenForHeader(record, summary);
  if (!f) return;
  const HmsSplit t = runLength(record, summary);
  // Header: test length and block count.
  const BulkHeader header{t.hours, t.minutes, t.seconds, static_cast<int>(blocks_ & 0xFFFF)};
  if (!writeHeaderRecord(f, record, header, summary)) return;
  summary.bucket = BucketOf(blocks_, summary.lengthMinutes);
  summary.captured = true;
  // The min/max index of the run, gathered block by block (the view builds it from the file
  // should this fail).
  std::string indexError;
  index_.finish(indexError);
  session_.header = header;
  session_.blocks = blocks_;
  session_.bucket = summary.bucket;
  hooks_.captured(summary);
}

}  // namespace zerin
