// The data file at the points of a live run: START, the append question, the header of a timed
// run, every cycle, STOP. (CSV, XLS or none, as the Data File sheet says.)
#include <QFileInfo>

#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "storage/data_file_name.h"

namespace zerin {

std::string TfmZerin::DataFileProblemAtStart() {
  // Each run meets what goes wrong with its file anew; the window tells a fault the operator
  // heard of already, with no write since, on the status line only.
  dataFile.RetellFailures();
  const DataFileKind kind = dataFileSheet->kind();
  const bool csv = kind == DataFileKind::Csv;
  if (!csv && kind != DataFileKind::Xls) return {};
  if (DataFileName().empty()) {
    return std::string(csv ? "CSV Format" : "XLS Format") +
           " is selected, but no data file is chosen. Choose the file with the button beside "
           "the file name, or select \"No Data File\".";
  }
  // A name with no room for its journal (or, for a workbook, its continuations) is refused
  // before anything is written.
  std::string message;
  if (!DataFileNameFits(DataFileName(), !csv, message)) return message;
  if (!csv) {
    PlaceFromControls();
    if (!dataFile.ColumnsFit(message)) return message;
  }
  return {};
}

// "Append current data?" answered No: the append box of the selected kind is unticked without
// its question, and a workbook starts afresh. (A CSV file restarts at START, its box being
// unticked now.)
void TfmZerin::RestartDataFile() {
  appendSetInternal = true;
  if (dataFileSheet->kind() == DataFileKind::Csv) {
    dataFileSheet->setCsvAppend(false);
  } else if (dataFileSheet->kind() == DataFileKind::Xls) {
    dataFileSheet->setWorkbookAppend(false);
  }
  WithPlacement([this]() { dataFile.StartAfresh(); });
  appendSetInternal = false;
}

// ... answered Yes: the append box of the selected kind is ticked (its handler continues an
// existing workbook); a workbook the handler did not continue is continued here.
void TfmZerin::ContinueDataFile() {
  if (dataFileSheet->kind() == DataFileKind::Csv) {
    dataFileSheet->setCsvAppend(true);
  } else if (dataFileSheet->kind() == DataFileKind::Xls) {
    const bool continuedByBox = !dataFileSheet->workbookAppend() &&
                                QFileInfo(dataFileSheet->fileName()).isFile() && !appendSetInternal;
    dataFileSheet->setWorkbookAppend(true);
    WithPlacement([&]() { dataFile.ContinueNumbering(continuedByBox); });
  }
}

// "Execute one acquisition" writes into the chosen file as a run does: a missing file is made,
// and a workbook to be started afresh is, after the question that names it. False when the
// operator keeps the file (nothing is taken then).
bool TfmZerin::DataFileForOneAcquisition() {
  if (!dataFile.writes()) return true;
  if (dataFileSheet->kind() == DataFileKind::Xls && dataFile.overwritePending()) {
    if (!ConfirmOverwriteAtStart()) return false;
    dataFile.Step([this]() { WithPlacement([this]() { dataFile.StartPendingWorkbook(); }); }, true);
  } else if (dataFileSheet->kind() == DataFileKind::Csv &&
             !QFileInfo(dataFileSheet->fileName()).isFile()) {
    dataFile.RestartCsv();
  }
  return true;
}

// A file whose Append box is ticked is continued, one that is unticked restarted.
void TfmZerin::OpenCsvAtStart() {
  const bool append = dataFileSheet->csvAppend();
  if (!DataFileName().empty()) csvAppend = append;
  dataFile.OpenCsv(append);
}

// The journal first, so that it hears of a header that cannot be written.
void TfmZerin::WriteDataFileHeader() {
  if (dataFile.writes() && dataFileSheet->kind() == DataFileKind::Xls) ShowFileName(DataFileName());
  const std::string comment = dataFileSheet->comment().toStdString();
  JournalRunStart("timed");
  WithPlacement([&]() { dataFile.WriteTimedHeader(comment, run->append); });
}

void TfmZerin::WriteContinuousHeader() {
  const std::string comment = dataFileSheet->comment().toStdString();
  JournalRunStart("continuous");
  WithPlacement([&]() { dataFile.WriteContinuousHeader(comment); });
}

// Every cycle asks for its sink. A kind without a chosen file writes nowhere: never into a
// file the operator did not choose.
RecordSink* TfmZerin::CurrentRecordSink() {
  if (dataFileSheet->kind() == DataFileKind::Xls) PlaceFromControls();
  return dataFile.CycleSink();
}

// STOP: with the XLS Append box ticked the next block goes below this one. Both ends of a run
// put the data file on disk.
void TfmZerin::DataFileAtStop(bool stopButton) {
  JournalRunEnd(dataFile.stoppedRun() ? "data file" : stopButton ? "stop" : "test length");
  WithPlacement([&]() { dataFile.EndRun(stopButton && dataFileSheet->workbookAppend()); });
}

}  // namespace zerin
