// TfrmSelectUSBMultiple: the modal "USB Module Selection" dialog. The refresh lists every
// bridge device with its serial number and description, recognises the maker's models,
// pre-ticks one entry and computes a first selection; the operator may then tick entries and
// press OK. The caller reads usbDevices, selectionCount and selection[0..selectionCount - 1].
//
// A device this user may not open lists with "     no permission" after its model; the top
// panel says why each troubled device will not open and what to do about it.
//
// The refresh, OK and Cancel work whether or not the dialog is shown, so a caller (or a test)
// can run them directly. Child object names match the member names below.
#pragma once

#include <QDialog>
#include <array>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zerin {

class TfrmSelectUSBMultiple : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxDevices = 32;  // what the dialog lists at most

  explicit TfrmSelectUSBMultiple(QWidget* owner = nullptr);

  // Searches the compacted selection from slot indexStart upward for a ticked device of the
  // module type moduleID; returns its device index or -1.
  int LocatePerDescription(int moduleID, int indexStart) const;

  // After OK: the device indices of the ticked entries in list order; the slot after the last
  // one holds -1 when an unticked entry followed it.
  std::array<int, 33> selection{};
  // During the refresh: the module type per list position; after OK: compacted like selection.
  std::array<int, 33> moduleType{};
  int selectionCount = 0;
  int usbDevices = 0;
  bool noPrompt = false;
  // Wanted module types, ended by 0. When the first entry is non-zero the refresh pre-ticks
  // devices of these types; otherwise it ticks the first device.
  std::array<int, 10> lookForModule{};

  QFrame* Panel1;
  QListWidget* devGrid;
  QFrame* pnlBottom;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnSelectAll;  // "Select All"
  QLabel* lbStatus;
  QLabel* lbControllingSoftware;
  // In the top panel: why listed devices will not open (in use, or this user lacks the
  // permission) and how to mend it; empty when every device is free.
  QLabel* lbAccess;

 public Q_SLOTS:
  // Lists the devices, pre-ticks an entry, then runs OK.
  void btnRefreshClick();
  // Builds selection, moduleType and selectionCount from the ticks and closes the dialog.
  void btnOKClick();
  // Ticks every listed entry; the dialog stays open for OK.
  void btnSelectAllClick();
  // selectionCount := 0 and closes the dialog.
  void btnCancelClick();

 private:
  void devGridItemClicked(QListWidgetItem* item);
  void Tick(int position);
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zerin
