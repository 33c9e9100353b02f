#include "gui/fm_zerin.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "gui/dialogs/select_usb_dialog.h"
#include "gui/station_status.h"
#include "gui/views/other_sheet.h"
#include "gui/window_sinks.h"
#include "store/run_feed.h"
#include "store/store_sink.h"

namespace zerin {

const char* const TfmZerin::kButtonImageFiles[8] = {
    "3DButton58x36Start.bmp",    "3DButton58x36StartDown.bmp", "3DButton58x36Stop.bmp",
    "3DButton58x36StopDown.bmp", "3DButton58x36Setup.bmp",     "3DButton58x36SetupDown.bmp",
    "3DButton58x36Ref.bmp",      "3DButton58x36RefDown.bmp"};

void SelectAllDevices(TfrmSelectUSBMultiple& dialog) {
  dialog.btnSelectAllClick();
  dialog.btnOKClick();
}

TfmZerin::TfmZerin(StartupOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("fmZerin"));
  setFont(QFont(QStringLiteral("Arial"), 9));
  QPalette navy = palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    navy.setColor(role, QColor(0x00, 0x00, 0x80));
  setPalette(navy);
  resize(kClientWidth, kClientHeight);

  SaveDialog.title = "Save Data File";
  SaveDialog.filter = "Excel Files (*.XLS)|*.xls|CSV File (*.CSV)|*.csv|BIN File (*.BIN)|*.bin";
  SaveDialog.defaultExtension = "XLS";
  SaveDialog.initialPath = "data";
  OpenDialog.title = "Open BulkFile";
  OpenDialog.filter = "BIN File (*.BIN)|*.bin";
  OpenDialog.defaultExtension = "BIN";

  timerAcq = new QTimer(this);
  timerAcq->setObjectName(QStringLiteral("timerAcq"));
  timerAcq->setInterval(50);
  timerCountDown = new QTimer(this);
  timerCountDown->setObjectName(QStringLiteral("timerCountDown"));
  timerCountDown->setInterval(1000);

  BuildLayout();
  acq.table = &dataTable;
  ConnectRackControls();
  ConnectChannelControls();
  ConnectRunControls();
  ConnectMonitor();
  ConnectDataFileControls();
  ConnectStore();
  ConnectReferenceControls();
  ConnectGraphControls();
  ConnectBulkControls();
  station = std::make_unique<StationStatus>(*statusBar, *metersView, *run, acq, rack);
}

TfmZerin::~TfmZerin() {
  // A run still going when the window closes ends here, for the store too.
  StoreRunEnded("window closed");
  // The window hides while it is destroyed, and the application then reports a focus change:
  // handlers of this window must not run on its half-destroyed members.
  QObject::disconnect(qApp, nullptr, this, nullptr);
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
}

void TfmZerin::FitInto(const QSize& room) {
  const QSize frame = frameGeometry().size() - geometry().size();
  // Taller than its own size where the screen has the room for every sheet whole (the meters
  // list then holds a full rack).
  const int wanted = std::max(kClientHeight, sizeHint().height());
  resize(std::min(kClientWidth, room.width() - frame.width()),
         std::min(wanted, room.height() - frame.height()));
}

void TfmZerin::Memo(const std::string& line) {
  otherSheet->appendMemo(QString::fromStdString(line));
}

}  // namespace zerin
