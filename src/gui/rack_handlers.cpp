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
#include "run/rack_opener.h"

namespace zerin {

void TfmZerin::ConnectRackControls() {
  connect(lbWaveLength, &QComboBox::currentIndexChanged, this, &TfmZerin::lbWaveLengthChange);
  for (int tag = 0; tag < 8; ++tag)
    connect(gainButtons[tag], &QRadioButton::toggled, this, [this, tag](bool on) {
      if (on) RadioButton3Click(tag);
    });
  connect(rbAutoRange, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbAutoRangeClick();
  });
  connect(cbRemote, &QCheckBox::toggled, this, &TfmZerin::cbRemoteClick);
  connect(cbBackLight, &QCheckBox::toggled, this, &TfmZerin::cbBackLightClick);
  connect(btnSysInfo, &QPushButton::clicked, this, &TfmZerin::btnSysInfoClick);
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
  const QSignalBlocker quiet(lbWaveLength);
  lbWaveLength->clear();
  for (int wl : rack.waveLengthList) lbWaveLength->addItem(QString::number(wl));
  lbWaveLength->setCurrentIndex(rack.waveLengthSelected);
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

void TfmZerin::cbRemoteClick() { rack.Remote(cbRemote->isChecked()); }

void TfmZerin::cbBackLightClick() { rack.Backlight(cbBackLight->isChecked()); }

void TfmZerin::btnSysInfoClick() {
  for (const std::string& line : rack.SystemInfo()) Memo(line);
}

}  // namespace zerin
