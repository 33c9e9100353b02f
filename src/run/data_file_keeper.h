// The data file of the runs, kept for the window and the headless mode alike: its kind (CSV, XLS
// or none) and name, where the workbook's blocks go, the sinks that write it, the file started
// afresh, restarted or continued, what a timed or a continuous run writes before its first
// sample, the workbook that goes on in the next one when its sheet is full, and the end of a run.
//
// A failure is told once (onFailure) until a write succeeds again; when the owner chose so, a run
// that is going is stopped by it (onStopRun), once. The owner asks its own questions and shows
// what it likes; the keeper speaks of files and runs only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "run/run_controller.h"
#include "run/xls_record_sink.h"
#include "storage/files.h"
#include "storage/run_journal.h"
#include "storage/settings.h"

namespace zerin {

class DataFileKeeper {
 public:
  DataFileKeeper(DeviceRack& rack, const ChannelMap& map, const Acquisition& acq);

  // ---- what the file is ----
  // CSV, XLS, or none ("No Data File" counts as none).
  void SetKind(DataFileKind kind);
  DataFileKind kind() const { return kind_; }
  // The file; empty = none chosen. Rows of the workbook held so far go to their own file before
  // it takes another name.
  void SetName(const std::string& name);
  const std::string& name() const { return name_; }
  // A kind is selected and a file chosen: a run writes into it.
  bool writes() const;
  // CSV records go through `writer` (nullptr: one of the keeper's own).
  void UseWriter(TFiles* writer);
  // Where the workbook's blocks go.
  XlsPlacement& placement() { return xls_->place; }
  // Data-file events of the sinks go here too; may be null.
  void SetJournal(JournalEvents* journal);

  // ---- the file between runs ----
  // The workbook's fixed cells (an empty workbook first when `clear`), written at once. Raises.
  void InitWorkbook(bool clear);
  // An empty workbook with its fixed cells, written at once: a newly chosen file never starts
  // from the rows of the workbook read last. Raises.
  void FreshWorkbook();
  // Reads the workbook back and places the next block; a workbook in memory newer than its file
  // (rows whose save failed, a file deleted meanwhile) is kept instead. Raises.
  void ContinueWorkbook();
  // The next block starts on the row below the workbook's last used one.
  void PlaceNextBlockBelow();
  // The workbook of this name is written afresh when a run first writes into it, not before.
  void OverwriteAtFirstRun() { restartPending_ = name_; }
  // The next run writes the workbook of the current name afresh.
  bool overwritePending() const { return !name_.empty() && restartPending_ == name_; }
  // ... now (a sample taken outside a run is about to be written). Raises.
  void StartPendingWorkbook();
  // Empties the CSV file and writes its title line; false (after its own message) when that
  // cannot be done or no file is chosen.
  bool RestartCsv();
  // The ticked slots fit the sheet; otherwise `message` says which do not.
  bool ColumnsFit(std::string& message) const { return xls_->ColumnsFit(message); }
  // Rows of the workbook not on disk yet are saved (rows taken outside a run).
  void SaveHeldRows();

  // ---- the points of a run ----
  // The numbering starts again: a workbook starts afresh when the run writes its block (a CSV
  // file when the run opens it).
  void StartAfresh();
  // The numbering goes on: the workbook is continued, unless `continuedAlready`.
  void ContinueNumbering(bool continuedAlready);
  // The CSV file at a run's start: continued when `append` and it exists, else started again.
  // True when it was started again.
  bool OpenCsv(bool append);
  // The CSV reference record (time, "Reference", the references of the ticked slots).
  // Raises.
  void WriteReferenceRecord();
  // Before a timed run's first sample: the workbook's block, or the CSV column titles unless
  // the run appends to the file it continues.
  void WriteTimedHeader(const std::string& comment, bool runAppends);
  // Before a continuous run's first sample: no reference record; column titles (or a block)
  // only into a file that has none at this place yet.
  void WriteContinuousHeader(const std::string& comment);
  // A run with nobody to ask: the file started afresh, or with `append` continued when it
  // exists, then what the run writes before its first sample. Raises when the file cannot be
  // started or continued; false (after its report) when the header could not be written.
  bool OpenForRun(bool append, const std::string& comment, bool continuous);
  // At the start of each cycle: the sink it writes to (nullptr when no file is chosen).
  RecordSink* CycleSink();
  // At the start of each cycle: when the last cycle's write went well, the next failure is told
  // again. (CycleSink does this too.)
  void CycleBegins();
  // A run ends: the workbook on disk, waiting CSV records written; with `nextBlockBelow` the
  // next block starts below this run's block.
  void EndRun(bool nextBlockBelow);

  // ---- failures ----
  // A run starts: it has not failed nor been stopped yet.
  void RunStarts();
  // Tells `text` unless it was told already and no write has succeeded since (`always`: an
  // action of the operator's own, told anyway); stops a going run when so chosen.
  void Report(const std::string& text, bool always = false);
  // The run journal beside the file could not be written: told once a run for each reason, apart
  // from the data file's own failures, and a going run is stopped when so chosen.
  void JournalFailed(const std::string& text);
  bool journalFailed() const { return journalFailed_; }
  // Runs `step`, reporting what it raises.
  void Step(const std::function<void()>& step, bool always = false);
  // A write succeeded: the next failure is told again.
  void Written() {
    lastError_.clear();
    ++written_;
  }
  // A new run: the next failure is told to the keeper's listener again (which decides whether
  // the operator heard of it already); no write is counted.
  void RetellFailures() { lastError_.clear(); }
  // Writes that succeeded so far: a fault told before and met again with none in between is
  // the same fault.
  long long writtenCount() const { return written_; }
  // The run whose failures may stop it; may stay null (nothing is stopped then).
  const RunController* run = nullptr;
  bool stopOnWriteFailure = false;
  // The last run was stopped because its data file could not be written.
  bool stoppedRun() const { return stoppedRun_; }
  // A write of the last run failed (also when it was written again later).
  bool anyFailed() const { return anyFailed_; }

  std::function<void(const std::string&)> onFailure;
  std::function<void()> onStopRun;
  // The sheet was full: the run goes on in the workbook `name`, which is the data file now.
  std::function<void(const std::string&)> onNewFile;

  // The sinks, for what a face shows of them.
  CsvRecordSink* csv() { return csv_.get(); }
  XlsRecordSink& xls() { return *xls_; }

 private:
  void SyncCsv();
  void StopIfChosen();
  void Note(const std::string& what, const std::string& detail = {});
  TFiles& writer() { return writer_ ? *writer_ : own_; }

  DeviceRack& rack_;
  const ChannelMap& map_;
  const Acquisition& acq_;
  DataFileKind kind_ = DataFileKind::None;
  std::string name_;
  TFiles own_;
  TFiles* writer_ = nullptr;
  std::unique_ptr<CsvRecordSink> csv_;
  std::unique_ptr<XlsRecordSink> xls_;
  JournalEvents* journal_ = nullptr;
  std::string lastError_;  // told, and not told again until a write succeeds
  long long written_ = 0;
  int errorAtSample_ = 0;
  std::string lastJournalError_;  // the journal's failure told in this run
  bool stoppedRun_ = false;
  bool anyFailed_ = false;
  bool journalFailed_ = false;
  bool pendingStop_ = false;      // told before the run was going, and to stop it
  int rolloverBase_ = 0;          // sample number at which the run went on in a new workbook
  bool csvStartedFresh_ = false;  // the CSV file was started again by this run's start
  std::string restartPending_;    // a workbook to write afresh when a run first writes into it
};

}  // namespace zerin
