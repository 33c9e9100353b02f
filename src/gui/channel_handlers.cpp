// The channel check list, its buttons and context menu, the statistics header, the column
// widths of both tables and the graph series, one per channel slot.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "gui/fm_zerin.h"
#include "gui/string_grid_model.h"
#include "gui/views/graph_view.h"
#include "storage/settings.h"

namespace zerin {

namespace {

constexpr int kColumnWidth = 60;
constexpr int kSuppressedWidth = 2;
constexpr int kTimeColumnWidth = 80;
constexpr const char* kStatsLabels[] = {"time", "wl", "ref", "min", "ave", "max"};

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
  // The statistics columns follow the data table when it scrolls sideways.
  connect(dataGrid->horizontalScrollBar(), &QScrollBar::valueChanged,
          gridStats->horizontalScrollBar(), &QScrollBar::setValue);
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
}

void TfmZerin::ShowChannelEntries() {
  updatingList_ = true;
  const int n = std::min<int>(lstChannel->count(), static_cast<int>(channelMap.entries().size()));
  for (int g = 0; g < n; ++g) {
    const Qt::CheckState want = toQt(channelMap.state(g));
    if (lstChannel->item(g)->checkState() != want) lstChannel->item(g)->setCheckState(want);
  }
  updatingList_ = false;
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
  ShowChannelEntries();
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::btnUncheckAllClick() {
  channelMap.CheckAll(false);
  ShowChannelEntries();
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::CheckSelected1Click() {
  channelMap.CheckSelected(SelectedEntries(), true);
  ShowChannelEntries();
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::UncheckSelected1Click() {
  channelMap.CheckSelected(SelectedEntries(), false);
  ShowChannelEntries();
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::cbSuppressUnusedClick() { BuildStatsHeader(); }

void TfmZerin::BuildStatsHeader() {
  const int total = rack.totalChannels;
  gridStatsModel->SetColCount(total + 1);
  for (int r = 0; r < static_cast<int>(std::size(kStatsLabels)); ++r)
    gridStatsModel->SetCell(0, r, QLatin1String(kStatsLabels[r]));
  for (int g = 0; g < total; ++g) gridStatsModel->SetCell(g + 1, 0, QString::number(g + 1));
  SetColumnWidths();
}

void TfmZerin::SetColumnWidths() {
  const bool suppress = cbSuppressUnused->isChecked();
  // The time columns keep one width, so that the channel columns of both tables line up.
  gridStats->setColumnWidth(0, kTimeColumnWidth);
  dataGrid->setColumnWidth(0, kTimeColumnWidth);
  for (int g = 0; g < rack.totalChannels; ++g) {
    const int width = suppress && !channelMap.inUse(g) ? kSuppressedWidth : kColumnWidth;
    gridStats->setColumnWidth(g + 1, width);
    dataGrid->setColumnWidth(g + 1, width);
  }
}

// The series colours are read from the settings file whenever the series are built.
void TfmZerin::BuildChannelSeries() {
  graphView->buildSeries(LoadChannelColors(AppPath.toStdString(), rack.totalChannels));
}

}  // namespace zerin
