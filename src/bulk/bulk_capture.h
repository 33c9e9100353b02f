// BulkAcquisition: the capture loop of bulk and scope mode. The first meter is switched to
// self-timed sampling (speed code 4); each pass lets the window process its messages, checks
// the test length, and runs the pass body: in bulk mode one block fetched, stamped and
// appended to the bulk file as one 5001-byte record, in scope mode one trace (ScopeTrace).
// STOP or the end of the test length sets acquisitionStop, which ends the loop after the pass in
// progress; the meter is then set back to speed code 0 and, in bulk mode, the header record is
// written and the run is described for the analysis panel.
//
// A failure to create, write or reopen the bulk file ends the capture with a message; the
// meter is set back to speed 0 and the blocks written so far stay in the file with their header.
//
// Each block written also goes to the min/max index of the file (index_builder.h), which is put
// beside it once the header is written: the run is never read again for it. An index left from
// an earlier run of that file is removed when the file is made anew; a capture that does not
// get as far as its header leaves no index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bulk/bulk_file.h"
#include "bulk/bulk_session.h"
#include "bulk/capture_clock.h"
#include "bulk/index_builder.h"
#include "rack/rack.h"
#include "storage/run_journal.h"

namespace zerin {

class ScopeTrace;

enum class CaptureMode { Bulk, Scope };

inline constexpr const char* kInProgressText = "In Progress";
// Shown when bulk mode meets the XLS data file kind (the window's interlock).
inline constexpr const char* kBulkCsvOnlyText = "Bulk Mode Only Compatible With CSV File Type";

// "Set Sampling Speed": the code (0..9) of the one-digit field to the first meter, addressed
// first (the command goes to whichever meter the link addressed last). False without a meter or
// with a code outside 0..9.
bool SendSamplingSpeed(DeviceRack& rack, int code);

// What the capture has found when it ends (bulk mode).
struct BulkCaptureSummary {
  bool captured = false;  // the file holds at least one block and its header
  long long blocks = 0;
  long long samples = 0;       // 50 x blocks
  std::string countText;       // lbCount: the number of samples
  std::string totalCountText;  // lbltotalcount: "Count : " and the number
  std::string lengthText;      // lbltotalt: "Test Length : " and h:m:s
  HmsSplit length;             // also the interval fields edIntH, edIntM, edIntS
  double lengthMinutes = 0;
  double bucket = 0;
  std::string error;  // the file failure that ended the capture, as shown
  // The journal beside the file could not be opened or written (told once; the capture went
  // on): the first failure.
  std::string journalError;
};

// What the window shows while a capture runs. Every method has an empty default.
class BulkCaptureHooks {
 public:
  virtual ~BulkCaptureHooks() = default;
  virtual void hideAnalysisPanel() {}
  // lbCount: "In Progress" while capturing, then the number of samples.
  virtual void countText(const std::string& /*text*/) {}
  // lblTimeleft; empty = cleared.
  virtual void timeLeft(const std::string& /*text*/) {}
  // The test length is over: STOP hidden; REF, START and the Setup page shown.
  virtual void endedByTestLength() {}
  // pbarBulk: shown with the share 0..100 of the test length that has passed, or with -1 when
  // the capture has no planned length (it runs until STOP); or hidden.
  virtual void progressBar(bool /*visible*/, int /*position*/) {}
  // A block was appended to the bulk file (blocks so far).
  virtual void blockWritten(long long /*blocks*/) {}
  // The capture has ended with a file: labels, interval fields, the analysis panel shown.
  virtual void captured(const BulkCaptureSummary& /*summary*/) {}
  // Scope mode: trigger panel shown and "Time Scale" disabled, and back at the end.
  virtual void scopeStarted() {}
  virtual void scopeEnded() {}
  // Scope mode, after each pass: whether the trigger channel was on the far side of the
  // threshold (armed) and whether it crossed it (triggered).
  virtual void scopePassed(bool /*armed*/, bool /*triggered*/) {}
  // After each pass (the headless capture polls its stop request here).
  virtual void passDone(long long /*passes*/) {}
};

class BulkAcquisition {
 public:
  BulkAcquisition(DeviceRack& rack, BulkSession& session, BulkCaptureHooks& hooks)
      : rack_(rack), session_(session), hooks_(hooks) {}

  // Set by STOP (and by the end of the test length); cleared when a capture starts.
  bool acquisitionStop = true;
  // "Stop Test After Length Of Time Given Below" and the "Test Length" panel.
  bool testLength = false;
  int testLengthSeconds = 0;
  // The bulk file a capture writes; empty = tempbulk.bin below the session's folder.
  std::string targetFile;
  // The pass body of scope mode.
  ScopeTrace* scope = nullptr;

  BulkCaptureSummary Run(CaptureMode mode);
  long long passCount() const { return passCount_; }

 private:
  bool createFile(BulkCaptureSummary& summary);
  bool bulkPass(TUSBOPM& meter, BulkCaptureSummary& summary);
  bool beginCapture(TUSBOPM* meter, CaptureMode mode, BulkCaptureSummary& summary);
  void checkTestLength(double endMinutes, long long endSeconds);
  void endCapture(TUSBOPM& meter, CaptureMode mode, BulkCaptureSummary& summary);
  void finishFile(BulkCaptureSummary& summary);
  void closeFile(BulkCaptureSummary& summary);
  std::FILE* reopenForHeader(TBuffer& record, BulkCaptureSummary& summary);
  HmsSplit runLength(const TBuffer& record, BulkCaptureSummary& summary) const;
  bool writeHeaderRecord(std::FILE* f, TBuffer& record, const BulkHeader& header,
                         BulkCaptureSummary& summary);
  void fail(BulkCaptureSummary& summary, const std::string& text);
  // The journal beside the bulk file (made anew with it): the run, and the samples of blocks
  // that did not arrive whole.
  void openJournal();
  void journalBlock(int received);
  void journalFailed(const std::string& text);

  DeviceRack& rack_;
  BulkSession& session_;
  BulkCaptureHooks& hooks_;
  CaptureClock clock_;
  std::string path_;
  std::FILE* file_ = nullptr;
  TBuffer buffer_{};
  long long passCount_ = 0;
  long long blocks_ = 0;
  double lastStampMinutes_ = 0;  // corrected time of the last block written
  // The share of the test length passed, 0..100; -1 without a test length.
  int progress() const;
  uint64_t startedMs_ = 0;
  RunJournal journal_;
  std::string journalError_;
  BulkIndexBuilder index_;
  bool endedByLength_ = false;
};

}  // namespace zerin
