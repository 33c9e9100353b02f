// The "Data File" sheet: CSV, XLS or no data file, the file chosen in the save dialog, and the
// two "Append" boxes that decide whether a new run continues the file or starts it afresh.
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

#include "gui/fm_zerin.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"

namespace zerin {

namespace {

constexpr int kXlsFilterEntry = 1;
constexpr int kCsvFilterEntry = 2;
constexpr int kFlushMs = 1000;
constexpr int kNoLimit = 32767;  // QLineEdit's own default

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
  // The name comes from the dialog or the settings, never from typing: a limit would cut a
  // long path and send the data to another file.
  edFileName->setMaxLength(kNoLimit);
  // Rows taken outside a run ("Execute one acquisition") reach the disk within a second too.
  xlsFlush_ = new QTimer(this);
  xlsFlush_->setInterval(kFlushMs);
  connect(xlsFlush_, &QTimer::timeout, this, [this]() {
    if (!RunGoing()) dataFile.SaveHeldRows();
  });
  xlsFlush_->start();

  // A selection by the operator or by the program runs the handler, as long as it changes.
  connect(rbCSV, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbCSVClick();
  });
  connect(rbXLS, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbXLSClick();
  });
  connect(rbDoNotStore, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbDoNotStoreClick();
  });
  connect(btnSaveFileDir, &QPushButton::clicked, this, &TfmZerin::btnSaveFileDirClick);
  connect(cbAppend, &QCheckBox::toggled, this, &TfmZerin::cbAppendClick);
  connect(cbCSVAppend, &QCheckBox::toggled, this, &TfmZerin::cbCSVAppendClick);
  connect(btnSaveINI, &QPushButton::clicked, this, &TfmZerin::btnSaveINIClick);
}

void TfmZerin::rbCSVClick() {
  if (RunGoing()) {
    rbDoNotStore->setChecked(true);
    return;
  }
  SaveDialog.defaultExtension = "CSV";
  SaveDialog.filterIndex = kCsvFilterEntry;
  pnXLSFormat->hide();
  rbCSV->setChecked(true);
  btnSaveFileDir->setEnabled(true);
  cbCSVAppend->show();
  if (formCreated) {
    edFileName->clear();
    ShowFileName({});
    btnSaveFileDirClick();
  }
}

void TfmZerin::rbXLSClick() {
  if (RunGoing()) {
    rbDoNotStore->setChecked(true);
    return;
  }
  if (measurementSheet->bulk()) {
    prompts().message(MsgKind::Information, MsgButtons::Ok,
                      "Bulk Mode Only Compatible With CSV File Type");
    rbDoNotStore->setChecked(true);
    return;
  }
  SaveDialog.defaultExtension = "XLS";
  SaveDialog.filterIndex = kXlsFilterEntry;
  pnXLSFormat->show();
  rbXLS->setChecked(true);
  btnSaveFileDir->setEnabled(true);
  cbCSVAppend->hide();
  if (formCreated) {
    edFileName->clear();
    ShowFileName({});
    btnSaveFileDirClick();
  }
}

void TfmZerin::rbDoNotStoreClick() {
  SaveDialog.defaultExtension = "XLS";
  SaveDialog.filterIndex = kXlsFilterEntry;
  pnXLSFormat->hide();
  rbDoNotStore->setChecked(true);
  ShowFileName({});
  btnSaveFileDir->setEnabled(false);
  cbCSVAppend->hide();
  edFileName->clear();
}

void TfmZerin::btnSaveFileDirClick() {
  const std::string chosen = prompts().saveFile(SaveDialog);
  if (chosen.empty()) return;
  SaveDialog.initialPath = chosen;
  edFileName->setText(QString::fromStdString(chosen));
  edFileNameAfterExit();
  if (rbXLS->isChecked()) {
    dataFile.Step(
        [this]() {
          WithPlacement([this]() {
            dataFile.FreshWorkbook();
            if (cbAppend->isChecked()) dataFile.PlaceNextBlockBelow();
          });
        },
        true);
  } else if (rbCSV->isChecked()) {
    RestartCsvFile();
  }
  ShowFileName(DataFileName());
}

void TfmZerin::edFileNameAfterExit() {
  if (!fileExists(edFileName->text())) {
    dataFile.placement().startRow = kFirstBlockRow;
    dataFile.placement().blockRow = kFirstBlockRow;
    PlaceToControls();
    edStartCol->setValue(0);
    cbAppend->setChecked(false);
  }
  if (edFileName->text().isEmpty()) rbDoNotStore->setChecked(true);
}

// The XLS box acts on the workbook only while XLS is selected and a file is chosen: a CSV file
// never receives a workbook, and without a name there is nothing to write.
void TfmZerin::cbAppendClick() {
  if (appendSetInternal || !rbXLS->isChecked() || DataFileName().empty()) return;
  if (cbAppend->isChecked()) {
    if (fileExists(edFileName->text())) dataFile.Step([this]() { ContinueWorkbook(); }, true);
  } else {
    dataFile.Step([this]() { InitWorkbook(true); }, true);
  }
}

void TfmZerin::cbCSVAppendClick() {
  if (cbCSVAppend->isChecked()) {
    csvAppend = true;
    return;
  }
  if (run->append || appendSetInternal || !fileExists(edFileName->text())) return;
  const std::string question = "This will overwrite the file!\n" + DataFileName();
  if (prompts().message(MsgKind::Warning, MsgButtons::OkAbort, question) == MsgResult::Ok) {
    // The unticked box is the answer: the file starts again when a run starts writing into it.
    csvAppend = false;
  } else {
    run->append = false;
    csvAppend = true;
    cbCSVAppend->setChecked(true);
  }
}

}  // namespace zerin
