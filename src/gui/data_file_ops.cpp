// The data file kept by the run core, on the window's controls: the kind and name the sheet
// shows, "Start Row", "1st Col" and startRow mirroring where the workbook's blocks go, and the
// way data file failures reach the operator.
#include <QFileInfo>

#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/status_bar_view.h"

namespace zerin {

namespace {

constexpr const char* kStoppedByDataFile =
    "The run is stopped: its data file or its journal cannot be written (see \"Stop the run when "
    "the data "
    "file cannot be written\").";

}  // namespace

std::string TfmZerin::DataFileName() const { return dataFileSheet->fileName().toStdString(); }

void TfmZerin::ShowFileName(const std::string& name) {
  const QString shown = QFileInfo(QString::fromStdString(name)).fileName();
  dataTableView->ShowDataFile(shown);
  statusBar->ShowDataFile(shown);
}

// The keeper follows the sheet: the kind and the name as they change, what it finds and fails
// to do back to the operator.
void TfmZerin::ConnectDataFileKeeper() {
  // Another kind or file is another fault when it fails.
  connect(dataFileSheet, &DataFileSheet::kindChosen, this, [this](DataFileKind kind) {
    toldErrors_.clear();
    dataFile.SetKind(kind);
  });
  connect(dataFileSheet, &DataFileSheet::fileNameChanged, this, [this](const QString& name) {
    toldErrors_.clear();
    dataFile.SetName(name.toStdString());
  });
  connect(dataFileSheet, &DataFileSheet::stopOnWriteFailureToggled, this,
          [this](bool on) { dataFile.stopOnWriteFailure = on; });
  dataFile.run = run.get();
  dataFile.onFailure = [this](const std::string& text) { HandleError(text); };
  // The operator chose to stop on a failed write rather than go on with records in memory.
  dataFile.onStopRun = [this]() {
    Memo(kStoppedByDataFile);
    imSTOPMouseDown();
  };
  // A run that fills the sheet goes on in the next workbook: from here on that is the data
  // file, with its block at the top.
  dataFile.onNewFile = [this](const std::string& name) {
    dataFileSheet->setFileName(QString::fromStdString(name));
    PlaceToControls();
    ShowFileName(name);
    Memo("The sheet is full; the run goes on in " + name);
  };
}

// "Start Row" moves the block when the operator changed it; a row the program placed beyond the
// field's range (a long workbook continued) is kept while the field shows its limit.
void TfmZerin::PlaceFromControls() {
  XlsPlacement& place = dataFile.placement();
  place.startRow = startRow;
  if (dataFileSheet->blockRow() != shownBlockRow_) place.blockRow = dataFileSheet->blockRow();
  shownBlockRow_ = dataFileSheet->blockRow();
  place.blockCol = dataFileSheet->blockColumn();
}

void TfmZerin::PlaceToControls() {
  startRow = dataFile.placement().startRow;
  dataFileSheet->setBlockRow(dataFile.placement().blockRow);
  shownBlockRow_ = dataFileSheet->blockRow();
}

void TfmZerin::WithPlacement(const std::function<void()>& op) {
  PlaceFromControls();
  try {
    op();
  } catch (...) {
    PlaceToControls();  // a cleared workbook has its start rows back at 3 even so
    throw;
  }
  PlaceToControls();
}

void TfmZerin::InitWorkbook(bool clear) {
  WithPlacement([&]() { dataFile.InitWorkbook(clear); });
}

void TfmZerin::ContinueWorkbook() {
  WithPlacement([this]() { dataFile.ContinueWorkbook(); });
}

bool TfmZerin::RestartCsvFile() { return dataFile.RestartCsv(); }

}  // namespace zerin
