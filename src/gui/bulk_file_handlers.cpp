// The "BulkFile" group of the "Data File" sheet: "Save BulkFile :" copies the current bulk file
// to a name chosen in the save dialog; "Load BulkFile :" makes a saved bulk file the current one.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "bulk/bulk_store.h"
#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/status_bar_view.h"

namespace zerin {

namespace {
constexpr int kBinFilterEntry = 3;
}

void TfmZerin::bSaveBulkClick() {
  // The save dialog is the data file's: it keeps the BIN choice until a data file kind is
  // chosen again. It opens in the data file's folder without offering the data file's name.
  SaveDialog.defaultExtension = "BIN";
  SaveDialog.filterIndex = kBinFilterEntry;
  FileDialog dialog = SaveDialog;
  dialog.initialPath.clear();
  if (!SaveDialog.initialPath.empty()) {
    const QFileInfo data(QString::fromStdString(SaveDialog.initialPath));
    if (data.dir().exists()) dialog.initialPath = data.absolutePath().toStdString() + "/";
  }
  const std::string name = prompts().saveFile(dialog);
  if (name.empty()) return;
  dataFileSheet->showSavedBulkFile(QString::fromStdString(name));
  const BulkSaveResult r = SaveBulkFile(bulkSession, name);
  if (r.saved)
    statusBar->Confirm(QStringLiteral("Bulk file saved as ") +
                       QFileInfo(QString::fromStdString(name)).fileName());
}

void TfmZerin::bLoadBulkClick() {
  const BulkLoadResult r = LoadBulkFile(bulkSession, prompts().openFile(OpenDialog));
  if (!r.loaded) return;
  dataFileSheet->showLoadedBulkFile(QString::fromStdString(r.name));
  ShowBulkRun(r.countText, r.totalCountText, r.lengthText, r.header.hours, r.header.minutes,
              r.header.seconds);
}

}  // namespace zerin
