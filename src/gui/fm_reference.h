// TfmReferenceMultiple: the "Reference Table" window. It pages over the meters of the rack (the
// meter selector above the grid): one row per wave index of the shown meter that has a
// wavelength, one column per channel of that meter (columns of channels not in use are hidden).
// It shows the stored references, captures new ones by the channels' active flags ("Reference",
// every meter) and, on a click on a wavelength row, asks before it switches every used channel
// of the shown meter to that wavelength.
#pragma once

#include <QDialog>

#include "instruments/usbopm.h"

class QComboBox;
class QPushButton;
class QTableView;

namespace zerin {

class TStringGridModel;

class TfmReferenceMultiple : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kGridRows = 9;  // heading + eight wave indexes

  explicit TfmReferenceMultiple(QWidget* owner = nullptr);

  // Fills the grid from `opm`; call after copying the rack into it.
  void Init();

  QComboBox* cbRefMeter;  // which meter the grid shows
  QTableView* gridRef;
  TStringGridModel* gridRefModel;
  QPushButton* BitBtn1;  // OK
  QPushButton* btnRef;   // "Reference"

  TUSBOpmRack opm{};          // the main window's rack slots
  int availableChannels = 0;  // the shown meter's numChannels + 1

  // The rack slot of the meter the grid shows.
  int shownMeter() const { return meter_; }
  void ShowMeter(int slot);

 signals:
  // The operator switched the used channels of meter `slot` to `waveIndex`.
  void waveLengthSwitched(int slot, int waveIndex);

 public slots:
  void btnRefClick();
  // `row` is the grid row: 0 = the heading, 1..8 = wave index 0..7.
  void gridRefClick(int row);
  void BitBtn1Click();

 private:
  TUSBOPM* shown() const;
  // Channel c of the shown meter: present and ticked by the operator.
  bool inUse(int c) const;
  int meter_ = 0;
};

}  // namespace zerin
