// The channel check list on two meters, the first of them with 20 channels: the click rules,
// Check All / Uncheck All, the context menu, the legend and the column widths of both tables.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "gui/window_fixture.h"

namespace zerin {
namespace {

class WindowChannelsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2, [](int i, sim::MeterConfig& c) {
      if (i == 0) c.channels = 20;
    });
    ASSERT_EQ(start(), StartupResult::Ready);
  }

  Qt::CheckState entry(int g) const { return window->lstChannel->item(g)->checkState(); }
  // What a click on an entry's box does: the list toggles it, then the handler runs.
  void click(int g) {
    QListWidgetItem* item = window->lstChannel->item(g);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  QCustomPlot& chart() { return *control<QCustomPlot>("Chart1"); }
  QListWidget& lineGraphList() { return *control<QListWidget>("lbCfgGraph"); }
  bool inLegend(int g) { return chart().legend->itemWithPlottable(chart().graph(g)) != nullptr; }
  // Both tables give slot g the same width; returns it.
  int width(int g) const {
    const int stats = window->gridStats->columnWidth(g + 1);
    EXPECT_EQ(window->dataGrid->columnWidth(g + 1), stats) << "slot " << g;
    return stats;
  }
  void select(std::initializer_list<int> entries) {
    window->lstChannel->clearSelection();
    for (int g : entries) window->lstChannel->item(g)->setSelected(true);
  }
};

TEST_F(WindowChannelsTest, AbsentChannelsAreGrayedAndStayGrayed) {
  ASSERT_EQ(window->lstChannel->count(), 48);
  for (int g = 0; g < 48; ++g)
    EXPECT_EQ(entry(g), g >= 20 && g < 24 ? Qt::PartiallyChecked : Qt::Checked) << g;
  // A click on an absent channel snaps back: grayed, inactive, not in the legend.
  click(21);
  EXPECT_EQ(entry(21), Qt::PartiallyChecked);
  EXPECT_FALSE(window->channelMap.active(21));
  EXPECT_FALSE(inLegend(21));
  EXPECT_EQ(width(21), 2);
  // A present one follows the click, with its legend entry and its columns.
  click(5);
  EXPECT_EQ(entry(5), Qt::Unchecked);
  EXPECT_FALSE(window->channelMap.active(5));
  EXPECT_FALSE(inLegend(5));
  EXPECT_EQ(width(5), 2);
  click(5);
  EXPECT_EQ(entry(5), Qt::Checked);
  EXPECT_TRUE(inLegend(5));
  EXPECT_EQ(width(5), 60);
  // The legend keeps slot order after a series comes back.
  auto* fifth = dynamic_cast<QCPPlottableLegendItem*>(chart().legend->item(5));
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->plottable(), chart().graph(5));
}

TEST_F(WindowChannelsTest, CheckAllActsOnTheFirstMeterOnly) {
  click(30);  // a channel of the second meter
  window->btnUncheckAll->click();
  for (int g = 0; g < 24; ++g)
    EXPECT_EQ(entry(g), g < 20 ? Qt::Unchecked : Qt::PartiallyChecked) << g;
  EXPECT_EQ(entry(29), Qt::Checked);
  EXPECT_EQ(entry(30), Qt::Unchecked);
  EXPECT_EQ(chart().legend->itemCount(), 23);  // second meter, less slot 30

  window->SelectAll1->trigger();  // the menu item clicks "Check All"
  for (int g = 0; g < 24; ++g)
    EXPECT_EQ(entry(g), g < 20 ? Qt::Checked : Qt::PartiallyChecked) << g;
  EXPECT_EQ(entry(30), Qt::Unchecked);
  for (int g = 0; g < 20; ++g) EXPECT_TRUE(window->channelMap.active(g)) << g;
  EXPECT_EQ(chart().legend->itemCount(), 43);
}

TEST_F(WindowChannelsTest, CheckSelectedTicksGrayedEntriesToo) {
  select({2, 22, 30});
  window->UncheckSelected1->trigger();
  EXPECT_EQ(entry(2), Qt::Unchecked);
  EXPECT_EQ(entry(22), Qt::Unchecked);
  EXPECT_EQ(entry(30), Qt::Unchecked);
  EXPECT_FALSE(window->channelMap.active(2));

  window->CheckSelected1->trigger();
  EXPECT_EQ(entry(22), Qt::Checked);
  EXPECT_EQ(entry(30), Qt::Checked);
  EXPECT_TRUE(window->channelMap.active(2));
  // Ticked, but absent: not in use, so no legend entry and a narrow column.
  EXPECT_FALSE(inLegend(22));
  EXPECT_EQ(width(22), 2);
}

TEST_F(WindowChannelsTest, SuppressUnusedChannelsNarrowsBothTables) {
  click(3);
  EXPECT_EQ(width(3), 2);
  EXPECT_EQ(width(20), 2);  // absent
  EXPECT_EQ(width(4), 60);
  EXPECT_EQ(width(47), 60);

  window->cbSuppressUnused->setChecked(false);
  for (int g = 0; g < 48; ++g) EXPECT_EQ(width(g), 60) << g;

  window->cbSuppressUnused->setChecked(true);
  EXPECT_EQ(width(3), 2);
  EXPECT_EQ(width(23), 2);
  EXPECT_EQ(width(24), 60);
  // The header stays as it was built.
  EXPECT_EQ(window->gridStats->model()->columnCount(), 49);
}

TEST_F(WindowChannelsTest, TheLineGraphListAndLegendFollowTheSlotsInUse) {
  ASSERT_EQ(lineGraphList().count(), 48);
  EXPECT_EQ(lineGraphList().item(0)->text(), QStringLiteral("CH1 - active"));
  EXPECT_EQ(lineGraphList().item(20)->text(), QStringLiteral("CH21 - disabled"));
  EXPECT_EQ(chart().legend->itemCount(), 44);
  EXPECT_EQ(chart().graph(20)->name(), QStringLiteral("CH21"));

  click(0);
  window->BuildChannelSeries();
  EXPECT_EQ(chart().graphCount(), 48);
  EXPECT_EQ(lineGraphList().item(0)->text(), QStringLiteral("CH1 - disabled"));
  EXPECT_EQ(chart().legend->itemCount(), 43);
}

}  // namespace
}  // namespace zerin
