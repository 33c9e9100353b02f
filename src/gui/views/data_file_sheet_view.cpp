#include "gui/views/data_file_sheet_view.h"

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

#include "gui/ui_helpers.h"
#include "storage/workbook_layout.h"

namespace zerin {

namespace {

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

DataFileSheet::DataFileSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tbSetupDataFile"));
  ui::column(this, {BuildFileInfo(), BuildBulkFile(), BuildStore(), nullptr});

  // A selection by the operator or by the program is told, as long as it changes.
  const auto told = [this](QRadioButton* button, DataFileKind kind) {
    connect(button, &QRadioButton::toggled, this, [this, kind](bool on) {
      if (on) emit kindChosen(kind);
    });
  };
  told(rbCSV, DataFileKind::Csv);
  told(rbXLS, DataFileKind::Xls);
  told(rbDoNotStore, DataFileKind::None);
  connect(btnSaveFileDir, &QPushButton::clicked, this, &DataFileSheet::fileDialogRequested);
  connect(edFileName, &QLineEdit::textChanged, this, &DataFileSheet::fileNameChanged);
  connect(cbCSVAppend, &QCheckBox::toggled, this, &DataFileSheet::csvAppendToggled);
  connect(cbAppend, &QCheckBox::toggled, this, &DataFileSheet::workbookAppendToggled);
  connect(cbStopOnWriteFailure, &QCheckBox::toggled, this,
          &DataFileSheet::stopOnWriteFailureToggled);
  connect(bSaveBulk, &QToolButton::clicked, this, &DataFileSheet::bulkSaveRequested);
  connect(bLoadBulk, &QToolButton::clicked, this, &DataFileSheet::bulkLoadRequested);
}

QGroupBox* DataFileSheet::BuildFileInfo() {
  gbFileInfo = ui::group("gbFileInfo", QStringLiteral("EXCEL File Information"));
  // The name comes from the dialog or the settings, never from typing: no length limit, which
  // would cut a long path and send the data to another file.
  edFileName = readOnlyField("edFileName");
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
  return gbFileInfo;
}

QGroupBox* DataFileSheet::BuildBulkFile() {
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
  return gbBulkFile;
}

QGroupBox* DataFileSheet::BuildStore() {
  gbStore = ui::group("gbStore", QStringLiteral("Store"));
  edStoreConnection = new QLineEdit;
  edStoreConnection->setObjectName(QStringLiteral("edStoreConnection"));
  edStoreConnection->setPlaceholderText(QStringLiteral("host=... dbname=... user=..."));
  edStoreConnection->setToolTip(
      QStringLiteral("PostgreSQL connection string or postgresql:// URI. Runs are also logged "
                     "there; the password comes from ~/.pgpass or PGPASSWORD."));
  auto* layout = new QGridLayout(gbStore);
  layout->addWidget(new QLabel(QStringLiteral("Connection :")), 0, 0);
  layout->addWidget(edStoreConnection, 0, 1);
  return gbStore;
}

DataFileKind DataFileSheet::kind() const {
  return rbCSV->isChecked()   ? DataFileKind::Csv
         : rbXLS->isChecked() ? DataFileKind::Xls
                              : DataFileKind::None;
}

void DataFileSheet::setKind(DataFileKind kind) {
  switch (kind) {
    case DataFileKind::Csv:
      rbCSV->setChecked(true);
      break;
    case DataFileKind::Xls:
      rbXLS->setChecked(true);
      break;
    case DataFileKind::None:
    case DataFileKind::NoFile:
      rbDoNotStore->setChecked(true);
      break;
  }
}

void DataFileSheet::showKindControls(DataFileKind kind) {
  pnXLSFormat->setVisible(kind == DataFileKind::Xls);
  btnSaveFileDir->setEnabled(kind == DataFileKind::Csv || kind == DataFileKind::Xls);
  cbCSVAppend->setVisible(kind == DataFileKind::Csv);
}

QString DataFileSheet::fileName() const { return edFileName->text(); }
void DataFileSheet::setFileName(const QString& name) { edFileName->setText(name); }

bool DataFileSheet::csvAppend() const { return cbCSVAppend->isChecked(); }
void DataFileSheet::setCsvAppend(bool on) { cbCSVAppend->setChecked(on); }

bool DataFileSheet::workbookAppend() const { return cbAppend->isChecked(); }
void DataFileSheet::setWorkbookAppend(bool on) { cbAppend->setChecked(on); }

int DataFileSheet::blockRow() const { return edStartRow->value(); }
void DataFileSheet::setBlockRow(int row) { edStartRow->setValue(row); }
int DataFileSheet::blockColumn() const { return edStartCol->value(); }
void DataFileSheet::setBlockColumn(int column) { edStartCol->setValue(column); }

QString DataFileSheet::comment() const { return edFileComment->text(); }

bool DataFileSheet::stopOnWriteFailure() const { return cbStopOnWriteFailure->isChecked(); }
void DataFileSheet::setStopOnWriteFailure(bool on) { cbStopOnWriteFailure->setChecked(on); }

void DataFileSheet::showBulkFiles(bool shown) { gbBulkFile->setVisible(shown); }
void DataFileSheet::showSavedBulkFile(const QString& name) { edSaveBulk->setText(name); }
void DataFileSheet::showLoadedBulkFile(const QString& name) { edLoadBulk->setText(name); }

QString DataFileSheet::storeConnection() const { return edStoreConnection->text(); }
void DataFileSheet::setStoreConnection(const QString& text) { edStoreConnection->setText(text); }

}  // namespace zerin
