#include "gui/fm_reference.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

#include "gui/string_grid_model.h"
#include "rack/references.h"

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

TUSBOPM* TfmReferenceMultiple::meterOf(int g) const {
  const int d = g / kMaxChannels;
  return d >= 0 && d < static_cast<int>(opm.size()) ? opm[d] : nullptr;
}

bool TfmReferenceMultiple::inUse(int g) const {
  const TUSBOPM* m = meterOf(g);
  const int c = g % kMaxChannels;
  return m && m->chBuffer[c].chStat != 0 && c < m->presentChannels() && m->chBuffer[c].active;
}

void TfmReferenceMultiple::Init() {
  const TUSBOPM* first = opm[0];
  availableChannels = first ? first->numChannels + 1 : 0;
  gridRefModel->SetRowCount(kGridRows);
  gridRefModel->SetColCount(availableChannels + 1);
  if (!first) return;
  for (int w = 0; w < kWaveIndexes; ++w)
    if (first->waveTable[w] != 0)
      gridRefModel->SetCell(0, w + 1, QString::number(first->waveTable[w]));
  for (int g = 0; g < availableChannels; ++g) {
    const bool used = inUse(g);
    gridRef->setColumnHidden(g + 1, !used);
    if (used) gridRefModel->SetCell(g + 1, 0, QStringLiteral("Ch%1").arg(g + 1));
  }
  for (int g = 0; g < availableChannels; ++g) {
    const TUSBOPM* m = meterOf(g);
    const int c = g % kMaxChannels;
    if (!m || !m->chBuffer[c].active) continue;
    for (int w = 0; w < kWaveIndexes; ++w)
      if (first->waveTable[w] != 0)
        gridRefModel->SetCell(g + 1, w + 1, formatted("%5.2f", m->calTable[w][c].refPower));
  }
}

// Captures by the channels' active flags (not the main window's check list).
void TfmReferenceMultiple::btnRefClick() {
  btnRef->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int g = 0; g < availableChannels; ++g) {
    TUSBOPM* m = meterOf(g);
    if (!m) continue;
    m->GetChannelBuffer();
    const int c = g % kMaxChannels;
    if (!m->chBuffer[c].active) continue;
    double p = 0;
    m->ReadPowerChannel(c, p);
    const int w = CaptureWaveIndex(m->chBuffer[c].waveIndex);
    m->calTable[w][c].refPower = p;
    gridRefModel->SetCell(c + 1, w + 1, formatted("%5.3f", p));
  }
  QApplication::restoreOverrideCursor();
  btnRef->setEnabled(true);
}

// A wavelength row switches every used channel to that wave index.
void TfmReferenceMultiple::gridRefClick(int row) {
  const TUSBOPM* first = opm[0];
  if (!first || row < 1 || row > kWaveIndexes || first->waveTable[row - 1] == 0) return;
  const auto w = static_cast<uint8_t>(row - 1);
  for (int g = 0; g < availableChannels; ++g) {
    if (!inUse(g)) continue;
    TUSBOPM* m = meterOf(g);
    const int c = g % kMaxChannels;
    m->setChannel(static_cast<uint8_t>(c));
    m->SetWaveIndex(w);
    m->chBuffer[c].waveIndex = w;
  }
}

void TfmReferenceMultiple::BitBtn1Click() { accept(); }

}  // namespace zerin
