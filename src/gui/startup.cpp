// FormCreate: the start-up sequence, in its order.
#include <malloc.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "gui/controls/time_select.h"
#include "gui/dialogs/select_usb_dialog.h"
#include "gui/fm_timer.h"
#include "gui/fm_zerin.h"
#include "gui/station_status.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "seams/clock.h"
#include "seams/prompts.h"
#include "storage/regional.h"
#include "usb/version.h"

namespace zerin {

namespace {

constexpr int kDataRowsAtStart = 16;
constexpr int kPeriodAtStartMs = 500;

int asInt(size_t bytes) { return static_cast<int>(std::min<size_t>(bytes, INT_MAX)); }

}  // namespace

StartupResult TfmZerin::FormCreate() {
  // 1. Run state.
  acq.lastAbsPower.fill(0);
  upsamp = 20;
  downsamp = 20;
  formCreated = false;
  AppPaths();
  // 2. Memory.
  MemoryLine();
  // 3. Version and caption.
  const QString version = QString::fromStdString(GetAppVersion());
  buttonBar->ShowVersion(version);
  setWindowTitle(QStringLiteral("Tarsel v") + version);
  // 4. Chart defaults.
  graphView->prepareChart();
  // 5.
  bulksaved = true;
  // 6. Button pictures.
  if (!LoadButtonImages()) return StartupResult::Ended;
  // 7. The meters.
  if (!OpenDevices()) return StartupResult::Ended;
  // The time panels and the record writer exist also without a meter, so that every control
  // of the window can be used.
  CreateTimePanels();
  csvFile = std::make_unique<TFiles>();
  csvFile->sepChar = csvFile->regional.csvSeparator;
  dataFile.UseWriter(csvFile.get());
  if (rack.activeOPM >= 0) {
    PrepareTables();
    pcMain->setCurrentWidget(tbSetup);
    startRow = 3;
    LoadSettings();
    ShowDataFileName();
    CheckDataFile();
    FillChannelList();
    BuildStatsHeader();
  }
  // 8. Graph setup.
  graphView->setUp();
  // 9. Pages.
  buttonBar->ShowRunState(RunState::Idle);
  pcMain->setCurrentWidget(tbSetup);
  pcSetup->setCurrentWidget(tbSetupInstruments);
  // 10. Controls of the measurement mode.
  ShowModeControls();
  // 11. The countdown window.
  dlgTimer = new TfmTimer(this);
  dlgTimer->hide();
  // 12. Date and sample number.
  dataTableView->ShowDate(
      QString::fromStdString(dateText(clock().localNow(), userRegionalFormats())));
  acq.sampleCount = 0;
  // 13.
  MemoryLine();
  // 14. Autorange (runs when this changes the selection).
  measurementSheet->selectAutoRange();
  // 15.
  BuildChannelSeries();
  // 16.
  bulkPanel->ShowPoints(1);
  // 17. Remote mode (sent when this changes the box).
  measurementSheet->setRemote(true);
  // 18.
  formCreated = true;
  // The window opens where the meters and their channels are seen and chosen.
  station->RefreshMeters();
  pcSetup->setCurrentWidget(tbSetupInstruments);
  return StartupResult::Ready;
}

// Where the files are; a settings file in the old place is adopted, and the operator told.
void TfmZerin::AppPaths() {
  paths = options_.paths ? *options_.paths : currentProgramPaths();
  const SettingsSource source = adoptSettingsFile(paths);
  settingsFile = source.file;
  if (source.note.empty()) return;
  Memo(source.note);
  if (source.copied) prompts().message(MsgKind::Information, MsgButtons::Ok, source.note);
}

bool TfmZerin::LoadButtonImage(int slot, const QString& path) {
  if (slot < 0 || slot >= kImageSlots) return false;
  QPixmap picture;
  if (!picture.load(path)) return false;
  images[slot] = picture;
  return true;
}

bool TfmZerin::LoadButtonImages() {
  // Built into the program (images.qrc).
  const QDir folder(QStringLiteral(":/images"));
  for (int slot = 0; slot < 8; ++slot) {
    const QString path = folder.filePath(QLatin1String(kButtonImageFiles[slot]));
    if (!LoadButtonImage(slot, path)) {
      prompts().message(
          MsgKind::Error, MsgButtons::Ok,
          "Cannot load the button picture " + QDir::toNativeSeparators(path).toStdString());
      return false;
    }
  }
  buttonBar->SetPictures({images[0], images[1], images[2], images[3], images[6], images[7]});
  return true;
}

void TfmZerin::PrepareTables() {
  dataTable.setColumns(rack.totalChannels);
  dataTable.setRowCount(kDataRowsAtStart);
  dataTableView->TablesResized();
}

void TfmZerin::CreateTimePanels() { measurementSheet->createTimePanels(kPeriodAtStartMs); }

void TfmZerin::MemoryLine() {
  const struct mallinfo2 info = mallinfo2();
  char line[96];
  std::snprintf(line, sizeof line, "memory.allocated:%d,memory.free:%d", asInt(info.uordblks),
                asInt(info.fordblks));
  Memo(line);
}

}  // namespace zerin
