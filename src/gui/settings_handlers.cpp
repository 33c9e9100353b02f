// The settings file in the window: the load at start-up (every key applied to its control, the
// data file selected and prepared), the start-up check of a data file set not to append,
// and "Save Setup".
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/controls/time_select.h"
#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/status_bar_view.h"
#include "storage/data_file_prep.h"
#include "storage/settings.h"
#include "store/pg.h"

namespace zerin {

namespace {

constexpr const char* kNotAppending =
    "File logging is set to NOT append. Create a new file? (Clicking \"No\" will overwrite the "
    "currently selected file)";

}  // namespace

void TfmZerin::LoadSettings() {
  const Settings s = zerin::LoadSettings(settingsFile, rack.totalChannels);
  // [Graph], and the time scale of [Other]
  graphView->loadSettings(s);
  // [Measurement]
  measurementSheet->loadSettings(s);
  // [Channel]
  for (int g = 0; g < rack.totalChannels && g < static_cast<int>(s.channels.size()); ++g)
    if (TCHRecord* r = rack.record(g)) r->active = s.channels[static_cast<size_t>(g)];
  dataFileSheet->setStoreConnection(QString::fromStdString(s.storeConnection));
  dataFileSheet->setStopOnWriteFailure(s.stopOnWriteFailure);
  LoadMonitorSettings(s);

  // [File]: the name goes to the dialog; the kind is selected (its handler runs without a
  // dialog, the window not being created yet) and its file prepared.
  SaveDialog.initialPath = s.dataFile;
  const DataFilePreparation p = PrepareDataFile(s, paths.startFolder, *csvFile);
  switch (p.kind) {
    case DataFileKind::None:
      dataFileSheet->setFileName(QString::fromStdString(p.fileName));
      return;
    case DataFileKind::NoFile:
      dataFileSheet->setKind(DataFileKind::None);
      dataFileSheet->setFileName({});
      fileCreated = false;
      return;
    case DataFileKind::Csv:
    case DataFileKind::Xls:
      dataFileSheet->setKind(p.kind);
      break;
  }
  dataFileSheet->setFileName(QString::fromStdString(p.fileName));
  if (p.folderRefused || p.fileName.empty()) return;
  const bool csv = p.kind == DataFileKind::Csv;
  if (p.appendBox) {
    const bool wasTicked = csv ? dataFileSheet->csvAppend() : dataFileSheet->workbookAppend();
    // A change runs the box's handler.
    if (csv)
      dataFileSheet->setCsvAppend(*p.appendBox);
    else
      dataFileSheet->setWorkbookAppend(*p.appendBox);
    if (!csv && *p.appendBox && wasTicked) dataFile.Step([this]() { ContinueWorkbook(); }, true);
  }
  if (csv) csvAppend = p.csvAppend;
  run->append = p.append;
  if (p.fileCreated) fileCreated = true;
  if (p.workbook == WorkbookStep::InitWithoutClearing)
    dataFile.Step([this]() { InitWorkbook(false); }, true);
}

// The file the samples will be written to, by its full name on the data table's panel and by its
// name on the status line; "no file" on both when none will be written.
void TfmZerin::ShowDataFileName() {
  const QString name = dataFile.writes() ? dataFileSheet->fileName() : QString();
  dataTableView->ShowDataFile(name);
  statusBar->ShowDataFile(QFileInfo(name).fileName());
}

// The data file named in the settings is there and set not to append: a new file, or this one
// overwritten when the first run starts writing.
void TfmZerin::CheckDataFile() {
  ShowDataFileName();
  const QString name = dataFileSheet->fileName();
  const bool present = !name.isEmpty() && QFileInfo(name).isFile();
  const DataFileKind kind = dataFileSheet->kind();
  const bool notAppending = (kind == DataFileKind::Csv && !dataFileSheet->csvAppend()) ||
                            (kind == DataFileKind::Xls && !dataFileSheet->workbookAppend());
  if (fileCreated || !present || !notAppending) return;
  const std::string question = std::string(kNotAppending) + "\n" + DataFileName();
  const MsgResult answer = prompts().message(MsgKind::Warning, MsgButtons::YesNo, question);
  if (answer == MsgResult::Yes) {
    btnSaveFileDirClick();
    ShowDataFileName();
  } else if (answer == MsgResult::No) {
    // Overwritten when a run starts writing, not now (a CSV file the same way, its box being
    // unticked); the operator has said so for this file.
    overwriteConfirmed_ = DataFileName();
    if (dataFileSheet->kind() == DataFileKind::Xls) {
      dataFile.OverwriteAtFirstRun();
      fileCreated = true;
    }
  }
  // Dismissed (Escape, the close button): nothing is decided, and the file is kept; a run that
  // would overwrite it asks first.
}

// "Save Setup". What the window does not hold (the time panels of a window without meters,
// which never loaded the file) keeps the value the file has.
void TfmZerin::btnSaveINIClick() {
  Settings s = zerin::LoadSettings(settingsFile, rack.totalChannels);
  s.dataFile = SaveDialog.initialPath;
  s.csv = dataFileSheet->kind() == DataFileKind::Csv;
  s.xls = dataFileSheet->kind() == DataFileKind::Xls;
  s.noFile = dataFileSheet->kind() == DataFileKind::None;
  s.stopOnWriteFailure = dataFileSheet->stopOnWriteFailure();
  s.storeConnection =
      ConnectionWithoutPassword(dataFileSheet->storeConnection().trimmed().toStdString());
  measurementSheet->saveSettings(s, rack.activeOPM >= 0);
  s.channels.assign(static_cast<size_t>(rack.totalChannels), true);
  for (int g = 0; g < rack.totalChannels; ++g)
    if (const TCHRecord* r = rack.record(g)) s.channels[static_cast<size_t>(g)] = r->active;
  graphView->saveSettings(s);  // with the series colours
  SaveMonitorSettings(s);
  bool saved = false;
  Guarded([&]() {
    zerin::SaveSettings(settingsFile, s);
    saved = true;
  });
  if (saved) statusBar->Confirm(QStringLiteral("Setup saved"));
}

}  // namespace zerin
