// The data file at the points of a live run: START, the append question, the header of a timed
// run, every cycle, STOP. (CSV, XLS or none, as the Data File sheet says.)
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/fm_zerin.h"

namespace zerin {

std::string TfmZerin::DataFileProblemAtStart() {
  // Each run tells once what goes wrong with its file, even when the last run was told already.
  DataFileWritten();
  const bool csv = rbCSV->isChecked();
  if (!csv && !rbXLS->isChecked()) return {};
  if (DataFileName().empty()) {
    return std::string(csv ? "CSV Format" : "XLS Format") +
           " is selected, but no data file is chosen. Choose the file with the button beside "
           "the file name, or select \"No Data File\".";
  }
  if (!csv) {
    PlaceFromControls();
    std::string message;
    if (!xlsSink->ColumnsFit(message)) return message;
  }
  return {};
}

// "Append current data?" answered No: the append box of the selected kind is unticked without
// its question, and a workbook starts afresh. (A CSV file restarts at START, its box being
// unticked now.)
void TfmZerin::RestartDataFile() {
  appendSetInternal = true;
  if (rbCSV->isChecked()) {
    cbCSVAppend->setChecked(false);
  } else if (rbXLS->isChecked()) {
    cbAppend->setChecked(false);
    if (!DataFileName().empty()) DataFileStep([this]() { InitWorkbook(true); });
  }
  appendSetInternal = false;
  rolloverBase_ = 0;
}

// ... answered Yes: the append box of the selected kind is ticked (its handler continues an
// existing workbook); a workbook the handler did not continue is continued here.
void TfmZerin::ContinueDataFile() {
  if (rbCSV->isChecked()) {
    cbCSVAppend->setChecked(true);
  } else if (rbXLS->isChecked()) {
    const bool continuedByBox =
        !cbAppend->isChecked() && QFileInfo(edFileName->text()).isFile() && !appendSetInternal;
    cbAppend->setChecked(true);
    if (!continuedByBox && !DataFileName().empty()) DataFileStep([this]() { ContinueWorkbook(); });
  }
}

// A file whose Append box is ticked is continued, one that is unticked restarted. A ticked box
// whose file has gone (deleted since) starts the file again, with its column titles, rather
// than losing every record of the run.
void TfmZerin::OpenCsvAtStart() {
  csvStartedFresh_ = false;
  const std::string name = DataFileName();
  if (name.empty()) return;
  if (cbCSVAppend->isChecked()) {
    csvAppend = true;
    if (!QFileInfo(edFileName->text()).isFile()) csvStartedFresh_ = RestartCsvFile();
  } else {
    csvAppend = false;
    csvStartedFresh_ = RestartCsvFile();
  }
}

void TfmZerin::WriteDataFileHeader() {
  const std::string name = DataFileName();
  if (name.empty()) return;
  const std::string comment = edFileComment->text().toStdString();
  if (rbXLS->isChecked()) {
    ShowFileName(name);
    rolloverBase_ = 0;
    DataFileStep([&]() {
      StartPendingWorkbook();
      PlaceFromControls();
      xlsSink->BlockStart(comment, acq.sampleCount);
      DataFileWritten();
    });
  } else if (rbCSV->isChecked()) {
    if (!run->append || csvStartedFresh_) {
      SyncCsvSink();
      DataFileStep([&]() {
        csvSink->WriteColumnTitles(comment);
        DataFileWritten();
      });
    }
    csvStartedFresh_ = false;
  }
  JournalRunStart("timed");
}

// The workbook the operator chose at start-up not to continue is overwritten only now, when a
// run writes into it.
void TfmZerin::StartPendingWorkbook() {
  if (xlsRestartPending_.empty()) return;
  const bool same = xlsRestartPending_ == DataFileName();
  xlsRestartPending_.clear();
  if (!same) return;
  xlsSink->workbook.clear();
  InitWorkbook(false);
}

void TfmZerin::WriteContinuousHeader() {
  const std::string name = DataFileName();
  if (name.empty()) return;
  const std::string comment = edFileComment->text().toStdString();
  if (rbXLS->isChecked()) {
    DataFileStep([&]() {
      StartPendingWorkbook();
      PlaceFromControls();
      const XlsPlacement& place = xlsSink->place;
      const auto title = xlsSink->workbook.cell(place.blockCol + 1, place.blockRow + 1);
      if (title && title->kind == CellKind::Text && title->text == "Date") return;
      xlsSink->BlockStart(comment, acq.sampleCount);
      DataFileWritten();
    });
  } else if (rbCSV->isChecked()) {
    SyncCsvSink();
    DataFileStep([&]() {
      if (!csvSink->HasColumnTitles()) csvSink->WriteColumnTitles(comment);
      DataFileWritten();
    });
    csvStartedFresh_ = false;
  }
  JournalRunStart("continuous");
}

// Every cycle asks for its sink. A kind without a chosen file writes nowhere: never into a
// file the operator did not choose.
RecordSink* TfmZerin::CurrentRecordSink() {
  NoteCycleResult();
  if (DataFileName().empty()) return nullptr;
  if (rbCSV->isChecked()) {
    SyncCsvSink();
    return csvSink.get();
  }
  if (rbXLS->isChecked()) {
    PlaceFromControls();
    return xlsSink.get();
  }
  return nullptr;
}

// STOP: with the XLS Append box ticked the next block goes below this one. Both ends of a run
// put the workbook on disk.
void TfmZerin::DataFileAtStop(bool stopButton) {
  JournalRunEnd(stoppedByDataFile_ ? "data file" : stopButton ? "stop" : "test length");
  if (rbXLS->isChecked()) xlsSink->Save();
  if (stopButton && cbAppend->isChecked()) {
    PlaceFromControls();
    xlsSink->place.blockRow += (acq.sampleCount - rolloverBase_) + 3;
    PlaceToControls();
  }
}

}  // namespace zerin
