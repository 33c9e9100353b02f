#include "gui/views/instruments_sheet.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/ui_helpers.h"
#include "gui/views/meters_view.h"
#include "rack/channel_map.h"
#include "rack/rack.h"

namespace zerin {

namespace {

Qt::CheckState toQt(CheckState s) {
  switch (s) {
    case CheckState::Ticked:
      return Qt::Checked;
    case CheckState::Grayed:
      return Qt::PartiallyChecked;
    case CheckState::Unticked:
      break;
  }
  return Qt::Unchecked;
}

CheckState fromQt(Qt::CheckState s) {
  switch (s) {
    case Qt::Checked:
      return CheckState::Ticked;
    case Qt::PartiallyChecked:
      return CheckState::Grayed;
    case Qt::Unchecked:
      break;
  }
  return CheckState::Unticked;
}

}  // namespace

InstrumentsSheet::InstrumentsSheet(ChannelMap& channels, const DeviceRack& rack, QWidget* parent)
    : QWidget(parent), channels_(channels), rack_(rack) {
  setObjectName(QStringLiteral("tbSetupInstruments"));

  auto* gbChannels = ui::group("gbChannels", QStringLiteral("Selected Measurement Channels"));
  lstChannel_ = new QListWidget;
  lstChannel_->setObjectName(QStringLiteral("lstChannel"));
  lstChannel_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstChannel_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstChannel_->setUniformItemSizes(true);
  btnCheckAll_ = ui::button("btnCheckAll", QStringLiteral("Check All"));
  btnUncheckAll_ = ui::button("btnUncheckAll", QStringLiteral("Uncheck All"));
  auto* box = new QVBoxLayout(gbChannels);
  box->addWidget(lstChannel_, 1);
  box->addLayout(ui::row({btnCheckAll_, btnUncheckAll_, nullptr}));

  pmnuSelectCh_ = new QMenu(this);
  pmnuSelectCh_->setObjectName(QStringLiteral("pmnuSelectCh"));
  auto action = [this](const char* name, const QString& text) {
    QAction* a = pmnuSelectCh_->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  QAction* checkSelectedAction = action("CheckSelected1", QStringLiteral("Check Selected"));
  QAction* uncheckSelectedAction = action("UncheckSelected1", QStringLiteral("Uncheck Selected"));
  QAction* selectAll = action("SelectAll1", QStringLiteral("Check All"));
  QAction* deselectAll = action("DeselectAll1", QStringLiteral("Uncheck All"));

  auto* gbMeters = ui::group("gbMeters", QStringLiteral("Meters"));
  metersView_ = new MetersView;
  auto* meters = new QVBoxLayout(gbMeters);
  meters->addWidget(metersView_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbMeters);
  layout->addWidget(gbChannels, 1);
  layout->addWidget(buildChannelChoice());

  connect(lstChannel_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!updatingList_) entryClicked(lstChannel_->row(item));
  });
  connect(btnCheckAll_, &QPushButton::clicked, this, [this]() { checkAll(true); });
  connect(btnUncheckAll_, &QPushButton::clicked, this, [this]() { checkAll(false); });
  connect(checkSelectedAction, &QAction::triggered, this, [this]() { checkSelected(true); });
  connect(uncheckSelectedAction, &QAction::triggered, this, [this]() { checkSelected(false); });
  connect(selectAll, &QAction::triggered, btnCheckAll_, &QPushButton::click);
  connect(deselectAll, &QAction::triggered, btnUncheckAll_, &QPushButton::click);
  connect(lstChannel_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pmnuSelectCh_->popup(lstChannel_->viewport()->mapToGlobal(at));
  });
}

void InstrumentsSheet::fillChannels() {
  updatingList_ = true;
  lstChannel_->clear();
  for (int g = 0; g < channels_.totalChannels(); ++g) {
    auto* item = new QListWidgetItem(QString::fromStdString(ChannelMap::label(g)));
    // Not user-tristate: a click toggles between ticked and unticked only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(toQt(channels_.state(g)));
    lstChannel_->addItem(item);
  }
  updatingList_ = false;
  buildMeterBoxes();
}

void InstrumentsSheet::showChannels() {
  updatingList_ = true;
  const int n = std::min<int>(lstChannel_->count(), static_cast<int>(channels_.entries().size()));
  for (int g = 0; g < n; ++g) {
    const Qt::CheckState want = toQt(channels_.state(g));
    if (lstChannel_->item(g)->checkState() != want) lstChannel_->item(g)->setCheckState(want);
  }
  updatingList_ = false;
  showChannelChoice();
}

std::vector<int> InstrumentsSheet::selectedEntries() const {
  std::vector<int> rows;
  for (const QModelIndex& index : lstChannel_->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void InstrumentsSheet::entryClicked(int g) {
  if (g < 0 || g >= lstChannel_->count()) return;
  channels_.Click(g, fromQt(lstChannel_->item(g)->checkState()));
  chosen();
}

void InstrumentsSheet::checkAll(bool on) {
  channels_.CheckAll(on);
  chosen();
}

void InstrumentsSheet::checkSelected(bool on) {
  channels_.CheckSelected(selectedEntries(), on);
  chosen();
}

void InstrumentsSheet::chosen() {
  showChannels();
  emit channelsChosen();
}

}  // namespace zerin
