// The data file operations on the window's controls: the workbook kept by xlsSink placed by
// "Start Row", "1st Col" and startRow, the CSV file restarted through csvFile, and the way
// data file failures reach the operator.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/fm_zerin.h"
#include "gui/views/data_table_view.h"
#include "storage/csv_layout.h"

namespace zerin {

namespace {

constexpr const char* kStoppedByDataFile =
    "The run is stopped: its data file cannot be written (see \"Stop the run when the data "
    "file cannot be written\").";

bool fileExists(const std::string& name) {
  const QFileInfo info(QString::fromStdString(name));
  return !name.empty() && info.exists() && !info.isDir();
}

}  // namespace

std::string TfmZerin::DataFileName() const { return edFileName->text().toStdString(); }

void TfmZerin::ShowFileName(const std::string& name) {
  const QString shown = QFileInfo(QString::fromStdString(name)).fileName();
  dataTableView->ShowDataFile(shown);
}

void TfmZerin::SyncCsvSink() {
  const std::string name = DataFileName();
  if (name.empty()) {
    csvSink.reset();
    return;
  }
  if (csvSink && csvSink->fileName() == name) return;
  csvSink = std::make_unique<CsvRecordSink>(name, rack, channelMap, csvFile.get());
  csvSink->onError = [this](const std::string& text) { DataFileError(text); };
  if (journalRunOpen_) csvSink->journal = &runJournal_;
}

void TfmZerin::PlaceFromControls() {
  const std::string name = DataFileName();
  // Rows of the workbook held so far belong to its own file: they go there before the
  // workbook takes another name.
  if (name != xlsSink->fileName) xlsSink->Save();
  xlsSink->fileName = name;
  xlsSink->place.startRow = startRow;
  // "Start Row" moves the block when the operator changed it; a row the program placed beyond
  // the field's range (a long workbook continued) is kept while the field shows its limit.
  if (edStartRow->value() != shownBlockRow_) xlsSink->place.blockRow = edStartRow->value();
  shownBlockRow_ = edStartRow->value();
  xlsSink->place.blockCol = edStartCol->value();
}

void TfmZerin::PlaceToControls() {
  startRow = xlsSink->place.startRow;
  edStartRow->setValue(xlsSink->place.blockRow);
  shownBlockRow_ = edStartRow->value();
}

void TfmZerin::InitWorkbook(bool clear) {
  PlaceFromControls();
  try {
    xlsSink->Init(clear);
  } catch (...) {
    PlaceToControls();  // a cleared workbook has its start rows back at 3 even so
    throw;
  }
  PlaceToControls();
  DataFileWritten();
}

// The workbook is read back from its file, unless the one in memory is newer: rows whose save
// failed (a full disk, a locked file) or a file deleted meanwhile. Reading the file then would
// lose those rows for good; the next save puts them on disk instead.
void TfmZerin::ContinueWorkbook() {
  xlsRestartPending_.clear();  // continuing it now: no longer to be overwritten
  PlaceFromControls();
  const std::string name = xlsSink->fileName;
  const bool held = xlsSink->workbook.fileName() == name && !xlsSink->workbook.empty();
  xlsSink->Save();
  if (held && (xlsSink->dirty() || !fileExists(name))) {
    XlsPlacement& place = xlsSink->place;
    if (acq.sampleCount != 0) {
      place.blockRow = place.startRow;
    } else {
      place.startRow = xlsSink->workbook.lastRow() + 1;
      place.blockRow = place.startRow;
    }
  } else {
    xlsSink->Continue(acq.sampleCount);
    DataFileWritten();
  }
  PlaceToControls();
}

bool TfmZerin::RestartCsvFile() {
  const std::string name = DataFileName();
  if (name.empty() || !csvFile) return false;
  SyncCsvSink();
  const bool ok = zerin::RestartCsvFile(*csvFile, name);
  if (ok) DataFileWritten();
  return ok;
}

// ---- failures ----

void TfmZerin::DataFileError(const std::string& text, bool always) {
  if (!always && text == lastDataFileError_) return;
  lastDataFileError_ = text;
  errorAtSample_ = acq.sampleCount;
  HandleError(text);
  // The operator chose to stop on a failed write rather than go on with records in memory.
  if (cbStopOnWriteFailure->isChecked() && run && run->going() && !stoppedByDataFile_) {
    stoppedByDataFile_ = true;
    Memo(kStoppedByDataFile);
    imSTOPMouseDown();
  }
}

void TfmZerin::DataFileWritten() { lastDataFileError_.clear(); }

void TfmZerin::DataFileStep(const std::function<void()>& step, bool always) {
  try {
    step();
  } catch (const std::exception& e) {
    DataFileError(e.what(), always);
  }
}

void TfmZerin::NoteCycleResult() {
  if (lastDataFileError_.empty() || acq.sampleCount <= errorAtSample_) return;
  const bool lastWriteFailed = rbCSV->isChecked()   ? csvSink && !csvSink->lastError().empty()
                               : rbXLS->isChecked() ? !xlsSink->lastError().empty()
                                                    : false;
  if (!lastWriteFailed) DataFileWritten();
}

}  // namespace zerin
