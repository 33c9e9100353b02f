// TfmReferenceMultiple: the "Reference Table" window. One row per wave index of meter 0 that has
// a wavelength, one column per channel of meter 0 (columns of channels not in use are hidden).
// It shows the stored references, captures new ones by the channels' active flags ("Reference")
// and, on a click on a wavelength row, switches every used channel to that wavelength.
#pragma once

#include <QDialog>

#include "instruments/usbopm.h"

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

  QTableView* gridRef;
  TStringGridModel* gridRefModel;
  QPushButton* BitBtn1;  // OK
  QPushButton* btnRef;   // "Reference"

  TUSBOpmRack opm{};          // the main window's rack slots
  int availableChannels = 0;  // meter 0's numChannels + 1

 public slots:
  void btnRefClick();
  // `row` is the grid row: 0 = the heading, 1..8 = wave index 0..7.
  void gridRefClick(int row);
  void BitBtn1Click();

 private:
  TUSBOPM* meterOf(int g) const;
  // Present in its meter and ticked by the operator.
  bool inUse(int g) const;
};

}  // namespace zerin
