// References: REF, the "wl" and "ref" rows, the reference table window, the measurement mode.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

#include "gui/fm_reference.h"
#include "gui/fm_zerin.h"
#include "gui/picture_button.h"
#include "gui/string_grid_model.h"
#include "gui/views/graph_view.h"
#include "rack/references.h"
#include "usb/delay.h"

namespace zerin {

namespace {

constexpr int kWaveLengthRow = 1;  // "wl"
constexpr int kReferenceRow = 2;   // "ref"
constexpr int kSettleMs = 100;

constexpr const char* kToAbsolute =
    "Changing measurement to absolute will reset the running statistics. Reset the measurement ?";
constexpr const char* kToRelative =
    "Changing measurement to relative will reset the running statistics. Reset the measurement ?";

}  // namespace

void TfmZerin::ConnectReferenceControls() {
  connect(cbGraphAbs, &QRadioButton::toggled, this, [this](bool on) {
    if (on) cbGraphAbsClick();
  });
  connect(cbGraphRel, &QRadioButton::toggled, this, [this](bool on) {
    if (on) cbGraphRelClick();
  });
  connect(btnShowReferences, &QPushButton::clicked, this, &TfmZerin::btnShowReferencesClick);
}

// ---- REF ----

void TfmZerin::imREFMouseDown() {
  imREF->setPixmap(images[7]);
  imREF->repaint();
  if (rbAutoRange->isChecked()) rbAutoRangeClick();
  TickDelay(kSettleMs);
  CaptureReferences(rack, channelMap);
  // The journal keeps the time of each capture, and during a run records the new references.
  JournalFeed().ReferencesCaptured();
  WriteReferenceRow();
}

void TfmZerin::imREFMouseUp() { imREF->setPixmap(images[6]); }

void TfmZerin::WriteReferenceRow() {
  char text[32];
  for (int g = 0; g < rack.totalChannels; ++g) {
    const ReferenceCell cell = ReferenceOf(rack, g);
    std::snprintf(text, sizeof text, "%d", cell.waveLength);
    gridStatsModel->SetCell(g + 1, kWaveLengthRow, QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%8.3f", cell.reference);
    gridStatsModel->SetCell(g + 1, kReferenceRow, QString::fromLatin1(text));
  }
  if (rbCSV->isChecked() && !cbBulkSampling->isChecked() && csvSink)
    Guarded([this]() { csvSink->WriteReferenceRecord(); });
}

// ---- the reference table ----

void TfmZerin::btnShowReferencesClick() {
  rbAutoRangeClick();
  TfmReferenceMultiple table(this);
  table.opm = rack.USBopm;
  table.Init();
  if (answerReferenceTable)
    answerReferenceTable(table);
  else
    table.exec();
  table.close();
}

// ---- absolute / relative ----

void TfmZerin::cbGraphAbsClick() { MeasurementModeClick(false); }
void TfmZerin::cbGraphRelClick() { MeasurementModeClick(true); }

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
      (toRelative ? cbGraphAbs : cbGraphRel)->setChecked(true);
      revertingMode_ = false;
      // Back to relative hides the power axis' minor grid, back to absolute shows it.
      graphView->setPowerMinorGrid(toRelative);
    }
  }
  ShowModeControls();
}

void TfmZerin::ShowModeControls() {
  const bool relative = cbGraphRel->isChecked();
  btnShowReferences->setVisible(relative);
  graphView->setMode(relative, rbmW->isChecked());
}

}  // namespace zerin
