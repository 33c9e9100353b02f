// The "Data File" sheet: CSV, XLS or no data file, the file chosen in the save dialog, and the
// two "Append" boxes that decide whether a new run continues the file or starts it afresh.
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"

namespace zerin {

namespace {

constexpr int kXlsFilterEntry = 1;
constexpr int kCsvFilterEntry = 2;
constexpr int kFlushMs = 1000;

bool fileExists(const QString& name) {
  const QFileInfo info(name);
  return !name.isEmpty() && info.exists() && !info.isDir();
}

}  // namespace

void TfmZerin::ConnectDataFileControls() {
  ConnectDataFileKeeper();
  // At the window's end nothing can be shown any more: a last failure goes to the error
  // output.
  saveAtClose_.save = [this]() {
    XlsRecordSink& xls = dataFile.xls();
    xls.onError = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    xls.Save();
  };
  // Rows taken outside a run ("Execute one acquisition") reach the disk within a second too.
  xlsFlush_ = new QTimer(this);
  xlsFlush_->setInterval(kFlushMs);
  connect(xlsFlush_, &QTimer::timeout, this, [this]() {
    if (!RunGoing()) dataFile.SaveHeldRows();
  });
  xlsFlush_->start();

  // A selection by the operator or by the program runs the handler, as long as it changes.
  connect(dataFileSheet, &DataFileSheet::kindChosen, this, [this](DataFileKind kind) {
    switch (kind) {
      case DataFileKind::Csv:
        rbCSVClick();
        break;
      case DataFileKind::Xls:
        rbXLSClick();
        break;
      case DataFileKind::None:
      case DataFileKind::NoFile:
        rbDoNotStoreClick();
        break;
    }
  });
  connect(dataFileSheet, &DataFileSheet::fileDialogRequested, this, &TfmZerin::btnSaveFileDirClick);
  connect(dataFileSheet, &DataFileSheet::workbookAppendToggled, this, &TfmZerin::cbAppendClick);
  connect(dataFileSheet, &DataFileSheet::csvAppendToggled, this, &TfmZerin::cbCSVAppendClick);
  connect(btnSaveINI, &QPushButton::clicked, this, &TfmZerin::btnSaveINIClick);
}

void TfmZerin::rbCSVClick() {
  if (RunGoing()) {
    dataFileSheet->setKind(DataFileKind::None);
    return;
  }
  SaveDialog.defaultExtension = "CSV";
  SaveDialog.filterIndex = kCsvFilterEntry;
  dataFileSheet->setKind(DataFileKind::Csv);
  dataFileSheet->showKindControls(DataFileKind::Csv);
  if (formCreated) {
    dataFileSheet->setFileName({});
    ShowFileName({});
    btnSaveFileDirClick();
  }
}

void TfmZerin::rbXLSClick() {
  if (RunGoing()) {
    dataFileSheet->setKind(DataFileKind::None);
    return;
  }
  if (measurementSheet->bulk()) {
    prompts().message(MsgKind::Information, MsgButtons::Ok,
                      "Bulk Mode Only Compatible With CSV File Type");
    dataFileSheet->setKind(DataFileKind::None);
    return;
  }
  SaveDialog.defaultExtension = "XLS";
  SaveDialog.filterIndex = kXlsFilterEntry;
  dataFileSheet->setKind(DataFileKind::Xls);
  dataFileSheet->showKindControls(DataFileKind::Xls);
  if (formCreated) {
    dataFileSheet->setFileName({});
    ShowFileName({});
    btnSaveFileDirClick();
  }
}

void TfmZerin::rbDoNotStoreClick() {
  SaveDialog.defaultExtension = "XLS";
  SaveDialog.filterIndex = kXlsFilterEntry;
  dataFileSheet->setKind(DataFileKind::None);
  ShowFileName({});
  dataFileSheet->showKindControls(DataFileKind::None);
  dataFileSheet->setFileName({});
}

// Choosing a file writes nothing: a workbook set to append is read to place the next block
// below its rows; any other file is written only when a run starts writing into it, after the
// question that names it.
void TfmZerin::btnSaveFileDirClick() {
  const std::string chosen = prompts().saveFile(SaveDialog);
  if (chosen.empty()) return;
  SaveDialog.initialPath = chosen;
  overwriteConfirmed_.clear();
  dataFileSheet->setFileName(QString::fromStdString(chosen));
  edFileNameAfterExit();
  if (dataFileSheet->kind() == DataFileKind::Xls) {
    if (dataFileSheet->workbookAppend() && fileExists(dataFileSheet->fileName())) {
      dataFile.Step([this]() { ContinueWorkbook(); }, true);
    } else {
      dataFile.OverwriteAtFirstRun();
    }
  }
  ShowFileName(DataFileName());
}

void TfmZerin::edFileNameAfterExit() {
  if (!fileExists(dataFileSheet->fileName())) {
    dataFile.placement().startRow = kFirstBlockRow;
    dataFile.placement().blockRow = kFirstBlockRow;
    PlaceToControls();
    dataFileSheet->setBlockColumn(0);
    dataFileSheet->setWorkbookAppend(false);
  }
  if (dataFileSheet->fileName().isEmpty()) dataFileSheet->setKind(DataFileKind::None);
}

// The XLS box acts on the workbook only while XLS is selected and a file is chosen: a CSV file
// never receives a workbook, and without a name there is nothing to write.
void TfmZerin::cbAppendClick() {
  if (appendSetInternal || dataFileSheet->kind() != DataFileKind::Xls || DataFileName().empty())
    return;
  if (dataFileSheet->workbookAppend()) {
    if (fileExists(dataFileSheet->fileName()))
      dataFile.Step([this]() { ContinueWorkbook(); }, true);
  } else {
    // Started afresh when a run writes into it, and only after the question that names it.
    dataFile.OverwriteAtFirstRun();
    dataFile.placement().startRow = kFirstBlockRow;
    dataFile.placement().blockRow = kFirstBlockRow;
    PlaceToControls();
  }
}

void TfmZerin::cbCSVAppendClick() {
  if (dataFileSheet->csvAppend()) {
    csvAppend = true;
    return;
  }
  if (run->append || appendSetInternal || !fileExists(dataFileSheet->fileName())) return;
  const std::string question = "This will overwrite the file!\n" + DataFileName();
  if (prompts().message(MsgKind::Warning, MsgButtons::OkAbort, question) == MsgResult::Ok) {
    // The unticked box is the answer: the file starts again when a run starts writing into it.
    csvAppend = false;
    overwriteConfirmed_ = DataFileName();
  } else {
    // Abort, Escape or the close button: the file is kept, and so is the box.
    run->append = false;
    csvAppend = true;
    dataFileSheet->setCsvAppend(true);
  }
}

// A run that would empty an existing data file asks first, naming it, unless the operator has
// just said so for this file. Only a Yes overwrites: No, Escape or the close button keep the
// file, and the run does not start.
bool TfmZerin::ConfirmOverwriteAtStart() {
  const std::string name = DataFileName();
  const DataFileKind kind = dataFileSheet->kind();
  const bool empties = !name.empty() && fileExists(dataFileSheet->fileName()) &&
                       ((kind == DataFileKind::Csv && !dataFileSheet->csvAppend()) ||
                        (kind == DataFileKind::Xls && dataFile.overwritePending()));
  if (!empties) return true;
  if (overwriteConfirmed_ == name) {
    overwriteConfirmed_.clear();  // once: the next run asks again
    return true;
  }
  const std::string question =
      "This run will overwrite the data file, and what it holds now will be lost:\n" + name +
      "\nOverwrite it?";
  return prompts().message(MsgKind::Warning, MsgButtons::YesNo, question) == MsgResult::Yes;
}

}  // namespace zerin
