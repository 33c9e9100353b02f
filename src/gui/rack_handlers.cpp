// The rack at start-up (selection dialog, opening) and the controls that act on the meters:
// wavelength, gain, autorange, remote mode, backlight and the system information.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "gui/dialogs/select_usb_dialog.h"
#include "gui/fm_zerin.h"
#include "gui/station_status.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/other_sheet.h"
#include "run/rack_opener.h"

namespace zerin {

void TfmZerin::ConnectRackControls() {
  MeasurementSheet* sheet = measurementSheet;
  connect(sheet, &MeasurementSheet::waveLengthChosen, this, &TfmZerin::lbWaveLengthChange);
  connect(sheet, &MeasurementSheet::gainChosen, this, &TfmZerin::RadioButton3Click);
  connect(sheet, &MeasurementSheet::autoRangeChosen, this, &TfmZerin::rbAutoRangeClick);
  connect(sheet, &MeasurementSheet::remoteChosen, this, &TfmZerin::cbRemoteClick);
  connect(otherSheet, &OtherSheet::backlightChosen, this, [this](bool on) { rack.Backlight(on); });
  connect(otherSheet, &OtherSheet::systemInfoAsked, this, &TfmZerin::btnSysInfoClick);
}

bool TfmZerin::OpenDevices() {
  DeviceSelection selection;
  {
    TfrmSelectUSBMultiple dialog(this);
    dialog.btnRefreshClick();
    if (dialog.usbDevices == 1) {
      dialog.btnOKClick();
    } else {
      // The operator must confirm with OK.
      dialog.btnCancel->hide();
      if (options_.answerSelection)
        options_.answerSelection(dialog);
      else
        dialog.exec();
    }
    dialog.close();
    selection.usbDevices = dialog.usbDevices;
    for (int i = 0; i < dialog.selectionCount; ++i)
      selection.selection.push_back(dialog.selection[i]);
  }
  const DeviceRack::OpenResult result =
      RackOpener::Open(rack, selection, [this](const std::string& line) { Memo(line); });
  if (result == DeviceRack::OpenResult::Fatal) return false;
  FillWaveLengthList();
  return true;
}

// The wavelengths of the meter opened last; selecting the entry sends nothing to the meter.
void TfmZerin::FillWaveLengthList() {
  measurementSheet->setWaveLengths(rack.waveLengthList, rack.waveLengthSelected);
}

void TfmZerin::lbWaveLengthChange(int k) {
  TUSBOPM* first = rack.meter(0);
  if (!first || k < 0 || k >= kWaveIndexes) return;
  dataTableView->ShowWaveLength(first->waveTable[k]);
  rack.SetWaveIndexAll(k);
  if (station) station->RefreshMeters();
}

void TfmZerin::RadioButton3Click(int tag) {
  rack.SetGainAll(tag);
  if (station) station->RefreshMeters();
}

void TfmZerin::rbAutoRangeClick() {
  rack.AutoRange();
  if (station) station->RefreshMeters();
}

void TfmZerin::cbRemoteClick(bool on) { rack.Remote(on); }

void TfmZerin::btnSysInfoClick() {
  for (const std::string& line : rack.SystemInfo()) Memo(line);
}

}  // namespace zerin
