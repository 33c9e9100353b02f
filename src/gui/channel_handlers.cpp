// The channel check list, its buttons and context menu, the statistics header (the data table's
// own, told whether unused columns are narrowed) and the graph series, one per channel slot.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "gui/fm_zerin.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "storage/settings.h"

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

void TfmZerin::ConnectChannelControls() {
  connect(lstChannel, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!updatingList_) lstChannelClick(lstChannel->row(item));
  });
  connect(btnCheckAll, &QPushButton::clicked, this, &TfmZerin::btnCheckAllClick);
  connect(btnUncheckAll, &QPushButton::clicked, this, &TfmZerin::btnUncheckAllClick);
  connect(CheckSelected1, &QAction::triggered, this, &TfmZerin::CheckSelected1Click);
  connect(UncheckSelected1, &QAction::triggered, this, &TfmZerin::UncheckSelected1Click);
  connect(SelectAll1, &QAction::triggered, btnCheckAll, &QPushButton::click);
  connect(DeselectAll1, &QAction::triggered, btnUncheckAll, &QPushButton::click);
  connect(lstChannel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pmnuSelectCh->popup(lstChannel->viewport()->mapToGlobal(at));
  });
  connect(cbSuppressUnused, &QCheckBox::toggled, this, &TfmZerin::cbSuppressUnusedClick);
}

void TfmZerin::FillChannelList() {
  channelMap.Fill();
  updatingList_ = true;
  lstChannel->clear();
  for (int g = 0; g < rack.totalChannels; ++g) {
    auto* item = new QListWidgetItem(QString::fromStdString(ChannelMap::label(g)));
    // Not user-tristate: a click toggles between ticked and unticked only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(toQt(channelMap.state(g)));
    lstChannel->addItem(item);
  }
  updatingList_ = false;
  BuildMeterBoxes();
}

void TfmZerin::ShowChannelEntries() {
  updatingList_ = true;
  const int n = std::min<int>(lstChannel->count(), static_cast<int>(channelMap.entries().size()));
  for (int g = 0; g < n; ++g) {
    const Qt::CheckState want = toQt(channelMap.state(g));
    if (lstChannel->item(g)->checkState() != want) lstChannel->item(g)->setCheckState(want);
  }
  updatingList_ = false;
  ShowChannelChoice();
}

std::vector<int> TfmZerin::SelectedEntries() const {
  std::vector<int> rows;
  for (const QModelIndex& index : lstChannel->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TfmZerin::lstChannelClick(int g) {
  if (g < 0 || g >= lstChannel->count()) return;
  channelMap.Click(g, fromQt(lstChannel->item(g)->checkState()));
  ShowChannelEntries();  // an absent channel snaps back to grayed
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::btnCheckAllClick() {
  channelMap.CheckAll(true);
  ChannelsChosen();
}

void TfmZerin::btnUncheckAllClick() {
  channelMap.CheckAll(false);
  ChannelsChosen();
}

void TfmZerin::CheckSelected1Click() {
  channelMap.CheckSelected(SelectedEntries(), true);
  ChannelsChosen();
}

void TfmZerin::UncheckSelected1Click() {
  channelMap.CheckSelected(SelectedEntries(), false);
  ChannelsChosen();
}

void TfmZerin::cbSuppressUnusedClick() { BuildStatsHeader(); }

void TfmZerin::BuildStatsHeader() {
  dataTableView->BuildStatsHeader(cbSuppressUnused->isChecked());
}

// The series colours are read from the settings file whenever the series are built.
void TfmZerin::BuildChannelSeries() {
  graphView->buildSeries(LoadChannelColors(AppPath.toStdString(), rack.totalChannels));
}

}  // namespace zerin
