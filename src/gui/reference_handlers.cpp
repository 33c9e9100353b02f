// References: REF, the "wl" and "ref" rows, the reference table window, the measurement mode.
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

#include "gui/fm_reference.h"
#include "gui/fm_zerin.h"
#include "gui/station_status.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "rack/references.h"

namespace zerin {

namespace {

constexpr const char* kToAbsolute =
    "Changing measurement to absolute will reset the running statistics. Reset the measurement ?";
constexpr const char* kToRelative =
    "Changing measurement to relative will reset the running statistics. Reset the measurement ?";

}  // namespace

void TfmZerin::ConnectReferenceControls() {
  connect(measurementSheet, &MeasurementSheet::measurementModeSelected, this,
          &TfmZerin::MeasurementModeClick);
  connect(measurementSheet, &MeasurementSheet::referencesAsked, this,
          &TfmZerin::btnShowReferencesClick);
  connect(buttonBar, &ButtonBar::refPressed, this, &TfmZerin::imREFMouseDown);
}

// ---- REF ----

void TfmZerin::imREFMouseDown() {
  if (measurementSheet->autoRange()) rbAutoRangeClick();
  // The journal keeps the time of each capture, and during a run records the new references.
  TakeReferences(rack, channelMap, runJournal.feed);
  WriteReferenceRow();
}

void TfmZerin::WriteReferenceRow() {
  for (int g = 0; g < rack.totalChannels; ++g) {
    const ReferenceCell cell = ReferenceOf(rack, g);
    dataTableView->ShowReference(g, cell.waveLength, cell.reference);
  }
  if (measurementSheet->bulk()) return;
  // A chosen CSV file that no run has made yet is made now, as a sample taken outside a run
  // makes it, so that the record is not lost.
  if (dataFileSheet->kind() == DataFileKind::Csv && dataFile.writes() &&
      !QFileInfo(dataFileSheet->fileName()).isFile() && !dataFile.RestartCsv())
    return;
  Guarded([this]() { dataFile.WriteReferenceRecord(); });
}

void TfmZerin::ShowRunHeading() {
  dataTableView->ShowDate(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
  if (const TUSBOPM* m = rack.meter(0)) {
    const int k = std::clamp(measurementSheet->waveLengthIndex(), 0, kWaveIndexes - 1);
    dataTableView->ShowWaveLength(m->waveTable[k]);
  }
  for (int g = 0; g < rack.totalChannels; ++g) {
    const ReferenceCell cell = ReferenceOf(rack, g);
    dataTableView->ShowReference(g, cell.waveLength, cell.reference);
  }
}

// ---- the reference table ----

void TfmZerin::btnShowReferencesClick() {
  rbAutoRangeClick();
  TfmReferenceMultiple table(this);
  table.opm = rack.USBopm;
  table.Init();
  // The wavelength list, the data table's heading and the "wl" and "ref" rows follow a switch
  // made in the table (the meters have it already: the list must not send it again).
  connect(&table, &TfmReferenceMultiple::waveLengthSwitched, this, [this](int slot, int w) {
    const TUSBOPM* m = rack.meter(slot);
    if (!m) return;
    measurementSheet->showWaveLength(w);
    dataTableView->ShowWaveLength(m->waveTable[w]);
    for (int g = 0; g < rack.totalChannels; ++g) {
      const ReferenceCell cell = ReferenceOf(rack, g);
      dataTableView->ShowReference(g, cell.waveLength, cell.reference);
    }
    if (station) station->RefreshMeters();
  });
  if (answerReferenceTable)
    answerReferenceTable(table);
  else
    table.exec();
  table.close();
}

// ---- absolute / relative ----

void TfmZerin::MeasurementModeClick(bool toRelative) {
  if (!revertingMode_ && run && run->timedRunning()) {
    const MsgResult answer = prompts().message(MsgKind::Warning, MsgButtons::OkCancel,
                                               toRelative ? kToRelative : kToAbsolute);
    if (answer == MsgResult::Ok) {
      // The question promises fresh statistics; a run that goes on appending would otherwise
      // keep minimum and maximum of the other mode.
      acq.ResetStats();
      StartRun();
    } else {
      revertingMode_ = true;
      measurementSheet->selectRelative(!toRelative);
      revertingMode_ = false;
      // Back to relative hides the power axis' minor grid, back to absolute shows it.
      graphView->setPowerMinorGrid(toRelative);
    }
  }
  ShowModeControls();
}

void TfmZerin::ShowModeControls() {
  const bool relative = measurementSheet->relative();
  measurementSheet->showReferencesButton(relative);
  graphView->setMode(relative, bulkPanel->MilliWatt());
}

}  // namespace zerin
