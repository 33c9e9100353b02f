#include "gui/fm_reference.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>
#include <string>

#include "gui/string_grid_model.h"
#include "rack/references.h"
#include "seams/prompts.h"

namespace zerin {

namespace {

constexpr int kColumnWidth = 60;
constexpr int kRowHeight = 20;

QString formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

}  // namespace

TfmReferenceMultiple::TfmReferenceMultiple(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmReferenceMultiple"));
  setWindowTitle(QStringLiteral("Reference Table"));

  cbRefMeter = new QComboBox;
  cbRefMeter->setObjectName(QStringLiteral("cbRefMeter"));
  cbRefMeter->setToolTip(QStringLiteral("The meter whose references the table shows"));
  connect(cbRefMeter, &QComboBox::currentIndexChanged, this, [this](int entry) {
    if (entry >= 0) ShowMeter(cbRefMeter->itemData(entry).toInt());
  });

  gridRef = new QTableView;
  gridRef->setObjectName(QStringLiteral("gridRef"));
  gridRefModel = new TStringGridModel(1, kGridRows, true, gridRef);
  gridRef->setModel(gridRefModel);
  gridRef->verticalHeader()->hide();
  gridRef->verticalHeader()->setDefaultSectionSize(kRowHeight);
  gridRef->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  gridRef->horizontalHeader()->setHighlightSections(false);
  gridRef->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridRef->setSelectionMode(QAbstractItemView::SingleSelection);
  gridRef->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridRef->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  gridRef->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridRef->setMinimumHeight(gridRef->horizontalHeader()->sizeHint().height() +
                            (kGridRows - 1) * kRowHeight + 2 * gridRef->frameWidth() + 20);

  BitBtn1 = new QPushButton(QStringLiteral("OK"));
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  btnRef = new QPushButton(QStringLiteral("Reference"));
  btnRef->setObjectName(QStringLiteral("btnRef"));
  QFont bold = btnRef->font();
  bold.setBold(true);
  btnRef->setFont(bold);
  QPalette yellow = btnRef->palette();
  yellow.setColor(QPalette::ButtonText, Qt::yellow);
  btnRef->setPalette(yellow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(btnRef);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cbRefMeter);
  layout->addWidget(gridRef, 1);
  layout->addLayout(buttons);
  resize(640, 300);

  connect(btnRef, &QPushButton::clicked, this, &TfmReferenceMultiple::btnRefClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TfmReferenceMultiple::BitBtn1Click);
  connect(gridRef, &QTableView::clicked, this,
          [this](const QModelIndex& at) { gridRefClick(at.row() + 1); });
  connect(gridRef->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int) { gridRefClick(0); });
}

TUSBOPM* TfmReferenceMultiple::shown() const {
  return meter_ >= 0 && meter_ < static_cast<int>(opm.size()) ? opm[meter_] : nullptr;
}

bool TfmReferenceMultiple::inUse(int c) const {
  const TUSBOPM* m = shown();
  return m && m->chBuffer[c].chStat != 0 && c < m->presentChannels() && m->chBuffer[c].active;
}

void TfmReferenceMultiple::Init() {
  const QSignalBlocker quiet(cbRefMeter);
  cbRefMeter->clear();
  for (int d = 0; d < static_cast<int>(opm.size()); ++d) {
    if (const TUSBOPM* m = opm[d])
      cbRefMeter->addItem(QStringLiteral("Meter %1 (%2, serial %3)")
                              .arg(d)
                              .arg(QString::fromStdString(m->deviceDesc),
                                   QString::fromStdString(m->serialNumberUSB)),
                          d);
  }
  cbRefMeter->setEnabled(cbRefMeter->count() > 1);
  ShowMeter(cbRefMeter->count() > 0 ? cbRefMeter->itemData(0).toInt() : 0);
}

void TfmReferenceMultiple::ShowMeter(int slot) {
  meter_ = slot;
  const int entry = cbRefMeter->findData(slot);
  if (entry >= 0 && cbRefMeter->currentIndex() != entry) {
    const QSignalBlocker quiet(cbRefMeter);
    cbRefMeter->setCurrentIndex(entry);
  }
  const TUSBOPM* m = shown();
  availableChannels = m ? m->numChannels + 1 : 0;
  gridRefModel->SetColCount(1);
  gridRefModel->SetRowCount(kGridRows);
  for (int r = 0; r < kGridRows; ++r) gridRefModel->SetCell(0, r, QString());
  gridRefModel->SetColCount(availableChannels + 1);
  if (!m) return;
  for (int w = 0; w < kWaveIndexes; ++w)
    if (m->waveTable[w] != 0) gridRefModel->SetCell(0, w + 1, QString::number(m->waveTable[w]));
  for (int c = 0; c < availableChannels; ++c) {
    const bool used = inUse(c);
    gridRef->setColumnHidden(c + 1, !used);
    // Channels are numbered across the rack, as the channel list numbers them.
    gridRefModel->SetCell(
        c + 1, 0, used ? QStringLiteral("Ch%1").arg(slot * kMaxChannels + c + 1) : QString());
    for (int w = 0; w < kWaveIndexes; ++w) {
      const bool shownValue = m->chBuffer[c].active && m->waveTable[w] != 0;
      gridRefModel->SetCell(
          c + 1, w + 1, shownValue ? formatted("%5.2f", m->calTable[w][c].refPower) : QString());
    }
  }
}

// Captures by the channels' active flags (not the main window's check list), on every meter.
void TfmReferenceMultiple::btnRefClick() {
  btnRef->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int d = 0; d < static_cast<int>(opm.size()); ++d) {
    TUSBOPM* m = opm[d];
    if (!m) continue;
    for (int c = 0; c <= m->numChannels; ++c) {
      m->GetChannelBuffer();
      if (!m->chBuffer[c].active) continue;
      double p = 0;
      m->ReadPowerChannel(c, p);
      const int w = CaptureWaveIndex(m->chBuffer[c].waveIndex);
      m->calTable[w][c].refPower = p;
      if (d == meter_) gridRefModel->SetCell(c + 1, w + 1, formatted("%5.3f", p));
    }
  }
  QApplication::restoreOverrideCursor();
  btnRef->setEnabled(true);
}

// A wavelength row switches every used channel of the shown meter to that wave index, once the
// operator has agreed.
void TfmReferenceMultiple::gridRefClick(int row) {
  TUSBOPM* m = shown();
  if (!m || row < 1 || row > kWaveIndexes || m->waveTable[row - 1] == 0) return;
  const auto w = static_cast<uint8_t>(row - 1);
  const std::string question = "Switch the channels of meter " + std::to_string(meter_) + " to " +
                               std::to_string(m->waveTable[w]) + " nm?";
  if (prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, question) != MsgResult::Yes) {
    gridRef->clearSelection();
    return;
  }
  for (int c = 0; c < availableChannels; ++c) {
    if (!inUse(c)) continue;
    m->setChannel(static_cast<uint8_t>(c));
    m->SetWaveIndex(w);
    m->chBuffer[c].waveIndex = w;
  }
  emit waveLengthSwitched(meter_, w);
}

void TfmReferenceMultiple::BitBtn1Click() { accept(); }

}  // namespace zerin
