// The "Data File" sheet: the data file choice and the bulk file group.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {

constexpr int kFileNameMax = 128;

QLineEdit* readOnlyField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(QLatin1String(name));
  field->setReadOnly(true);
  return field;
}

QToolButton* speedButton(const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(QLatin1String(name));
  button->setText(QStringLiteral("..."));
  return button;
}

}  // namespace

QWidget* TfmZerin::BuildDataFileSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tbSetupDataFile"));

  gbFileInfo = ui::group("gbFileInfo", QStringLiteral("EXCEL File Information"));
  edFileName = readOnlyField("edFileName");
  edFileName->setMaxLength(kFileNameMax);
  btnSaveFileDir = ui::button("btnSaveFileDir", QStringLiteral("..."));
  btnSaveFileDir->setEnabled(false);
  rbCSV = ui::radio("rbCSV", QStringLiteral("CSV Format"));
  rbXLS = ui::radio("rbXLS", QStringLiteral("XLS Format"));
  rbDoNotStore = ui::radio("rbDoNotStore", QStringLiteral("No Data File"), true);
  auto* kinds = new QButtonGroup(gbFileInfo);
  kinds->addButton(rbCSV);
  kinds->addButton(rbXLS);
  kinds->addButton(rbDoNotStore);
  cbCSVAppend = ui::check("cbCSVAppend", QStringLiteral("Append"));
  cbCSVAppend->hide();
  cbStopOnWriteFailure = ui::check(
      "cbStopOnWriteFailure", QStringLiteral("Stop the run when the data file cannot be written"));
  cbStopOnWriteFailure->setToolTip(
      QStringLiteral("Unticked, a run goes on when the disk is full: the records wait in memory "
                     "and are written when the file takes them again."));

  pnXLSFormat = ui::panel("pnXLSFormat");
  // Below row 3 a block would overwrite the fixed cells; rows beyond the field's range are
  // reached by continuing a workbook, not by typing.
  edStartRow = ui::intField("edStartRow", kFirstBlockRow, 32767, kFirstBlockRow, false);
  edStartCol = ui::intField("edStartCol", 0, 255, 0, false);
  cbAppend = ui::check("cbAppend", QStringLiteral("Append"));
  edFileComment = new QLineEdit;
  edFileComment->setObjectName(QStringLiteral("edFileComment"));
  auto* xls = new QGridLayout(pnXLSFormat);
  xls->addWidget(new QLabel(QStringLiteral("Start Row")), 0, 0);
  xls->addWidget(edStartRow, 0, 1);
  xls->addWidget(new QLabel(QStringLiteral("1st Col")), 0, 2);
  xls->addWidget(edStartCol, 0, 3);
  xls->addWidget(cbAppend, 0, 4);
  xls->addWidget(new QLabel(QStringLiteral("Comment")), 1, 0);
  xls->addWidget(edFileComment, 1, 1, 1, 4);
  pnXLSFormat->hide();

  auto* info = new QVBoxLayout(gbFileInfo);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(edFileName, 1);
  nameRow->addWidget(btnSaveFileDir);
  info->addLayout(nameRow);
  info->addLayout(ui::row({rbCSV, rbXLS, rbDoNotStore, nullptr}));
  info->addWidget(cbCSVAppend);
  info->addWidget(pnXLSFormat);
  info->addWidget(cbStopOnWriteFailure);

  gbBulkFile = ui::group("gbBulkFile", QStringLiteral("BulkFile"));
  edSaveBulk = readOnlyField("edSaveBulk");
  bSaveBulk = speedButton("bSaveBulk");
  edLoadBulk = readOnlyField("edLoadBulk");
  bLoadBulk = speedButton("bLoadBulk");
  auto* bulk = new QGridLayout(gbBulkFile);
  bulk->addWidget(new QLabel(QStringLiteral("Save BulkFile :")), 0, 0);
  bulk->addWidget(edSaveBulk, 0, 1);
  bulk->addWidget(bSaveBulk, 0, 2);
  bulk->addWidget(new QLabel(QStringLiteral("Load BulkFile :")), 1, 0);
  bulk->addWidget(edLoadBulk, 1, 1);
  bulk->addWidget(bLoadBulk, 1, 2);
  gbBulkFile->hide();

  ui::column(sheet, {gbFileInfo, gbBulkFile, BuildStoreGroup(), nullptr});
  return sheet;
}

}  // namespace zerin
