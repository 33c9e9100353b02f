#include "run/data_file_keeper.h"

#include <filesystem>

#include "storage/csv_layout.h"
#include "storage/file_error.h"

namespace zerin {

namespace {

bool fileExists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

}  // namespace

DataFileKeeper::DataFileKeeper(DeviceRack& rack, const ChannelMap& map, const Acquisition& acq)
    : rack_(rack), map_(map), acq_(acq), xls_(std::make_unique<XlsRecordSink>(rack, map)) {
  own_.sepChar = own_.regional.csvSeparator;
  xls_->onError = [this](const std::string& text) { Report(text); };
  xls_->onNewFile = [this](const std::string& next) {
    rolloverBase_ = acq_.sampleCount;
    name_ = next;
    SyncCsv();
    if (onNewFile) onNewFile(next);
  };
}

// ---- what the file is ----

void DataFileKeeper::SetKind(DataFileKind kind) {
  kind_ = kind == DataFileKind::NoFile ? DataFileKind::None : kind;
}

void DataFileKeeper::SetName(const std::string& name) {
  if (name != xls_->fileName) xls_->Save();
  name_ = name;
  xls_->fileName = name;
  SyncCsv();
}

bool DataFileKeeper::writes() const {
  return !name_.empty() && (kind_ == DataFileKind::Csv || kind_ == DataFileKind::Xls);
}

void DataFileKeeper::UseWriter(TFiles* writer) {
  writer_ = writer;
  csv_.reset();
  SyncCsv();
}

void DataFileKeeper::SetJournal(JournalEvents* journal) {
  journal_ = journal;
  xls_->journal = journal;
  if (csv_) csv_->journal = journal;
}

// The CSV sink writes to the file of the current name (none without a name).
void DataFileKeeper::SyncCsv() {
  if (name_.empty()) {
    csv_.reset();
    return;
  }
  if (csv_ && csv_->fileName() == name_) return;
  csv_ = std::make_unique<CsvRecordSink>(name_, rack_, map_, &writer());
  csv_->onError = [this](const std::string& text) { Report(text); };
  csv_->journal = journal_;
}

// ---- the file between runs ----

void DataFileKeeper::InitWorkbook(bool clear) {
  xls_->Init(clear);
  Written();
}

void DataFileKeeper::FreshWorkbook() {
  xls_->workbook.clear();
  InitWorkbook(false);
}

void DataFileKeeper::ContinueWorkbook() {
  restartPending_.clear();  // continued now: no longer to be overwritten
  XlsRecordSink& x = *xls_;
  const bool held = x.workbook.fileName() == x.fileName && !x.workbook.empty();
  x.Save();
  // Reading the file now would lose the rows only the workbook in memory holds; the next save
  // puts them on disk instead.
  if (held && (x.dirty() || !fileExists(x.fileName))) {
    if (acq_.sampleCount != 0) {
      x.place.blockRow = x.place.startRow;
    } else {
      PlaceNextBlockBelow();
    }
    return;
  }
  x.Continue(acq_.sampleCount);
  Written();
}

void DataFileKeeper::PlaceNextBlockBelow() {
  xls_->place.startRow = xls_->workbook.lastRow() + 1;
  xls_->place.blockRow = xls_->place.startRow;
}

bool DataFileKeeper::RestartCsv() {
  if (name_.empty()) return false;
  SyncCsv();
  if (!RestartCsvFile(writer(), name_)) return false;
  Written();
  return true;
}

void DataFileKeeper::SaveHeldRows() {
  if (xls_->dirty()) xls_->Save();
}

// The workbook chosen earlier to be overwritten is written afresh only now, when a run writes
// into it.
void DataFileKeeper::StartPendingWorkbook() {
  if (restartPending_.empty()) return;
  const bool same = restartPending_ == name_;
  restartPending_.clear();
  if (same) FreshWorkbook();
}

// ---- the points of a run ----

// The workbook is emptied only when the run writes its block, not at the question.
void DataFileKeeper::StartAfresh() {
  if (kind_ == DataFileKind::Xls && !name_.empty()) {
    OverwriteAtFirstRun();
    xls_->place.startRow = kFirstBlockRow;
    xls_->place.blockRow = kFirstBlockRow;
  }
  rolloverBase_ = 0;
}

void DataFileKeeper::ContinueNumbering(bool continuedAlready) {
  if (kind_ == DataFileKind::Xls && !continuedAlready && !name_.empty())
    Step([this]() { ContinueWorkbook(); });
}

// A file set to append but gone since (deleted) starts again, with its column titles, rather
// than losing every record of the run.
bool DataFileKeeper::OpenCsv(bool append) {
  csvStartedFresh_ = false;
  if (name_.empty()) return false;
  if (!append || !fileExists(name_)) csvStartedFresh_ = RestartCsv();
  return csvStartedFresh_;
}

void DataFileKeeper::WriteReferenceRecord() {
  if (kind_ == DataFileKind::Csv && csv_) csv_->WriteReferenceRecord();
}

void DataFileKeeper::RunStarts() {
  stoppedRun_ = false;
  pendingStop_ = false;
  anyFailed_ = false;
  journalFailed_ = false;
  lastJournalError_.clear();
}

void DataFileKeeper::WriteTimedHeader(const std::string& comment, bool runAppends) {
  if (name_.empty()) return;
  if (kind_ == DataFileKind::Xls) {
    rolloverBase_ = 0;
    Step([&]() {
      StartPendingWorkbook();
      xls_->BlockStart(comment, acq_.sampleCount);
      Written();
    });
  } else if (kind_ == DataFileKind::Csv) {
    if (!runAppends || csvStartedFresh_) {
      SyncCsv();
      Step([&]() {
        csv_->WriteColumnTitles(comment);
        Written();
      });
    }
    csvStartedFresh_ = false;
  }
}

void DataFileKeeper::WriteContinuousHeader(const std::string& comment) {
  if (name_.empty()) return;
  if (kind_ == DataFileKind::Xls) {
    Step([&]() {
      StartPendingWorkbook();
      const XlsPlacement& place = xls_->place;
      const auto title = xls_->workbook.cell(place.blockCol + 1, place.blockRow + 1);
      if (title && title->kind == CellKind::Text && title->text == "Date") return;
      xls_->BlockStart(comment, acq_.sampleCount);
      Written();
    });
  } else if (kind_ == DataFileKind::Csv) {
    SyncCsv();
    Step([&]() {
      if (!csv_->HasColumnTitles()) csv_->WriteColumnTitles(comment);
      Written();
    });
    csvStartedFresh_ = false;
  }
}

bool DataFileKeeper::OpenForRun(bool append, const std::string& comment, bool continuous) {
  RunStarts();
  const bool exists = fileExists(name_);
  const bool continued = append && exists;
  try {
    if (kind_ == DataFileKind::Csv) {
      if (!OpenCsv(append) && !continued) throw FileError("File access error, file: " + name_, 0);
    } else if (continued) {
      ContinueWorkbook();
    } else {
      InitWorkbook(true);
    }
  } catch (const std::exception& e) {
    Note("refused", e.what());
    throw;
  }
  Note(continued ? "appended" : exists ? "restarted" : "created");
  if (continuous) {
    WriteContinuousHeader(comment);
  } else {
    Step([this]() { WriteReferenceRecord(); });
    WriteTimedHeader(comment, false);
  }
  return !anyFailed_;
}

RecordSink* DataFileKeeper::CycleSink() {
  CycleBegins();
  if (name_.empty()) return nullptr;
  if (kind_ == DataFileKind::Csv) {
    SyncCsv();
    return csv_.get();
  }
  return kind_ == DataFileKind::Xls ? xls_.get() : nullptr;
}

void DataFileKeeper::EndRun(bool nextBlockBelow) {
  if (kind_ == DataFileKind::Xls) xls_->Save();
  if (kind_ == DataFileKind::Csv && csv_) csv_->Flush();
  if (nextBlockBelow) xls_->place.blockRow += (acq_.sampleCount - rolloverBase_) + 3;
}

// ---- failures ----

void DataFileKeeper::Report(const std::string& text, bool always) {
  anyFailed_ = true;
  if (always || text != lastError_) {
    lastError_ = text;
    errorAtSample_ = acq_.sampleCount;
    if (onFailure) onFailure(text);
  }
  StopIfChosen();
}

// Told once a run for each reason: a write of the data file that succeeds says nothing of the
// journal, and the journal's failure does not make the data file's told again.
void DataFileKeeper::JournalFailed(const std::string& text) {
  journalFailed_ = true;
  if (text != lastJournalError_) {
    lastJournalError_ = text;
    if (onFailure) onFailure(text);
  }
  StopIfChosen();
}

// Also when the failure was told before the run began (its header, its journal): the choice to
// stop holds, and is carried out at the run's first cycle.
void DataFileKeeper::StopIfChosen() {
  if (!stopOnWriteFailure || stoppedRun_) return;
  if (run && run->going()) {
    stoppedRun_ = true;
    if (onStopRun) onStopRun();
  } else {
    pendingStop_ = true;
  }
}

void DataFileKeeper::Step(const std::function<void()>& step, bool always) {
  try {
    step();
  } catch (const std::exception& e) {
    Report(e.what(), always);
  }
}

// A write of the last cycle succeeded: the next failure may be told again.
void DataFileKeeper::CycleBegins() {
  if (pendingStop_ && run && run->going() && !stoppedRun_) {
    pendingStop_ = false;
    stoppedRun_ = true;
    if (onStopRun) onStopRun();
  }
  if (lastError_.empty() || acq_.sampleCount <= errorAtSample_) return;
  const bool lastWriteFailed = kind_ == DataFileKind::Csv   ? csv_ && !csv_->lastError().empty()
                               : kind_ == DataFileKind::Xls ? !xls_->lastError().empty()
                                                            : false;
  if (!lastWriteFailed) Written();
}

void DataFileKeeper::Note(const std::string& what, const std::string& detail) {
  if (journal_) journal_->dataFile(what, name_, detail);
}

}  // namespace zerin
