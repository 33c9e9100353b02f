// DataFileSheet: the "Data File" setup sheet (tbSetupDataFile). The kind of data file (CSV, XLS
// or "No Data File"), the file's name with the button that opens the save dialog, the two
// "Append" boxes (CSV, and the workbook's beside "Start Row" and "1st Col"), the comment, "Stop
// the run when the data file cannot be written"; the bulk file group of bulk mode; the "Store"
// group with the fleet store's connection string.
//
// The sheet only shows: the window decides what a choice does (the dialog, the questions, the
// data file keeper) and tells the sheet which controls the kind shows. Changes made through the
// calls below emit the same signals as the operator's, so a handler runs whichever made them.
// Controls keep their object names; tests find them by those names.
#pragma once

#include <QString>
#include <QWidget>

#include "storage/settings.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace zerin {

class DataFileSheet final : public QWidget {
  Q_OBJECT

 public:
  explicit DataFileSheet(QWidget* parent = nullptr);

  // ---- the data file ----
  // Csv, Xls, or None for "No Data File".
  DataFileKind kind() const;
  // Ticks the kind's button (NoFile as None); a change emits kindChosen.
  void setKind(DataFileKind kind);
  // The controls of a kind: the file button with CSV or XLS, the CSV "Append" box with CSV, the
  // workbook placement with XLS.
  void showKindControls(DataFileKind kind);
  // The data file's name, as the dialog or the settings gave it; a change emits fileNameChanged.
  QString fileName() const;
  void setFileName(const QString& name);
  // The CSV "Append" box; a change emits csvAppendToggled.
  bool csvAppend() const;
  void setCsvAppend(bool on);
  // The workbook's "Append" box; a change emits workbookAppendToggled.
  bool workbookAppend() const;
  void setWorkbookAppend(bool on);
  // "Start Row" (the row of the block, clamped to the field's range) and "1st Col".
  int blockRow() const;
  void setBlockRow(int row);
  int blockColumn() const;
  void setBlockColumn(int column);
  // "Comment", written above a run's records.
  QString comment() const;
  bool stopOnWriteFailure() const;
  void setStopOnWriteFailure(bool on);

  // ---- bulk files ----
  // The group is shown in bulk mode only.
  void showBulkFiles(bool shown);
  void showSavedBulkFile(const QString& name);
  void showLoadedBulkFile(const QString& name);

  // ---- the fleet store ----
  // As typed; empty: no store.
  QString storeConnection() const;
  void setStoreConnection(const QString& text);

 signals:
  // A kind's button ticked, by the operator or by setKind.
  void kindChosen(DataFileKind kind);
  // "..." beside the file name.
  void fileDialogRequested();
  void fileNameChanged(const QString& name);
  void csvAppendToggled(bool on);
  void workbookAppendToggled(bool on);
  void stopOnWriteFailureToggled(bool on);
  // The "..." buttons of the bulk file group.
  void bulkSaveRequested();
  void bulkLoadRequested();

 private:
  QGroupBox* BuildFileInfo();
  QGroupBox* BuildBulkFile();
  QGroupBox* BuildStore();

  QGroupBox* gbFileInfo;
  QLineEdit* edFileName;
  QPushButton* btnSaveFileDir;
  QRadioButton* rbCSV;
  QRadioButton* rbXLS;
  QRadioButton* rbDoNotStore;
  QCheckBox* cbCSVAppend;
  QCheckBox* cbStopOnWriteFailure;
  QFrame* pnXLSFormat;
  QSpinBox* edStartRow;
  QSpinBox* edStartCol;
  QCheckBox* cbAppend;
  QLineEdit* edFileComment;
  QGroupBox* gbBulkFile;
  QLineEdit* edSaveBulk;
  QToolButton* bSaveBulk;
  QLineEdit* edLoadBulk;
  QToolButton* bLoadBulk;
  QGroupBox* gbStore;
  QLineEdit* edStoreConnection;
};

}  // namespace zerin
