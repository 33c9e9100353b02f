// The channel check list on two meters, the first of them with 20 channels: the click rules,
// Check All / Uncheck All, the context menu, the legend and the column widths of both tables.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "gui/window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

class WindowChannelsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2, [](int i, sim::MeterConfig& c) {
      if (i == 0) c.channels = 20;
    });
    ASSERT_EQ(start(), StartupResult::Ready);
  }

  Qt::CheckState entry(int g) const {
    return named<QListWidget>(*window, "lstChannel")->item(g)->checkState();
  }
  // What a click on an entry's box does: the list toggles it, then the handler runs.
  void click(int g) {
    QListWidgetItem* item = named<QListWidget>(*window, "lstChannel")->item(g);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  QCustomPlot& chart() { return *control<QCustomPlot>("Chart1"); }
  QListWidget& lineGraphList() { return *control<QListWidget>("lbCfgGraph"); }
  bool inLegend(int g) { return chart().legend->itemWithPlottable(chart().graph(g)) != nullptr; }
  // Both tables give slot g the same width; returns it.
  int width(int g) {
    const int stats = control<QTableView>("gridStats")->columnWidth(g + 1);
    EXPECT_EQ(control<QTableView>("dataGrid")->columnWidth(g + 1), stats) << "slot " << g;
    return stats;
  }
  void select(std::initializer_list<int> entries) {
    named<QListWidget>(*window, "lstChannel")->clearSelection();
    for (int g : entries) named<QListWidget>(*window, "lstChannel")->item(g)->setSelected(true);
  }
};

TEST_F(WindowChannelsTest, AbsentChannelsAreGrayedAndStayGrayed) {
  ASSERT_EQ(named<QListWidget>(*window, "lstChannel")->count(), 48);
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

// Check All and Uncheck All act on every meter (they once stopped at the first meter's 24
// slots, so a second meter's channels could not be chosen that way).
TEST_F(WindowChannelsTest, CheckAllActsOnEveryMeter) {
  click(30);  // a channel of the second meter
  named<QPushButton>(*window, "btnUncheckAll")->click();
  for (int g = 0; g < 48; ++g)
    EXPECT_EQ(entry(g), g >= 20 && g < 24 ? Qt::PartiallyChecked : Qt::Unchecked) << g;
  for (int g = 24; g < 48; ++g) EXPECT_FALSE(window->channelMap.active(g)) << g;
  EXPECT_EQ(chart().legend->itemCount(), 0);

  named<QAction>(*window, "SelectAll1")->trigger();  // the menu item clicks "Check All"
  for (int g = 0; g < 48; ++g)
    EXPECT_EQ(entry(g), g >= 20 && g < 24 ? Qt::PartiallyChecked : Qt::Checked) << g;
  for (int g = 24; g < 48; ++g) EXPECT_TRUE(window->channelMap.active(g)) << g;
  EXPECT_EQ(chart().legend->itemCount(), 44);
}

TEST_F(WindowChannelsTest, CheckSelectedTicksGrayedEntriesToo) {
  select({2, 22, 30});
  named<QAction>(*window, "UncheckSelected1")->trigger();
  EXPECT_EQ(entry(2), Qt::Unchecked);
  EXPECT_EQ(entry(22), Qt::Unchecked);
  EXPECT_EQ(entry(30), Qt::Unchecked);
  EXPECT_FALSE(window->channelMap.active(2));

  EXPECT_FALSE(window->channelMap.active(30)) << "a second meter's flag follows its entry";

  named<QAction>(*window, "CheckSelected1")->trigger();
  EXPECT_EQ(entry(22), Qt::Checked);
  EXPECT_EQ(entry(30), Qt::Checked);
  EXPECT_TRUE(window->channelMap.active(2));
  EXPECT_TRUE(window->channelMap.active(30));
  EXPECT_TRUE(inLegend(30));
  // Ticked, but absent: not in use, so no legend entry and a narrow column.
  EXPECT_FALSE(inLegend(22));
  EXPECT_EQ(width(22), 2);
}

// A meter's box ticks or unticks all its channels and shows partly when some are ticked; a
// typed list ticks exactly its channels; both show what the other choices did, and a list that
// cannot be read changes nothing.
TEST_F(WindowChannelsTest, AMeterBoxAndATypedListChooseAcrossTheRack) {
  auto* meter1 = window->findChild<QCheckBox*>(QStringLiteral("cbMeter1"));
  auto* list = window->findChild<QLineEdit*>(QStringLiteral("edChannelList"));
  ASSERT_NE(meter1, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(), QStringLiteral("1-20,25-48"));
  EXPECT_EQ(meter1->checkState(), Qt::Checked);

  click(30);
  EXPECT_EQ(meter1->checkState(), Qt::PartiallyChecked);
  meter1->click();  // from partly: the whole meter
  for (int g = 24; g < 48; ++g) EXPECT_EQ(entry(g), Qt::Checked) << g;
  meter1->click();
  for (int g = 24; g < 48; ++g) {
    EXPECT_EQ(entry(g), Qt::Unchecked) << g;
    EXPECT_FALSE(window->channelMap.active(g)) << g;
  }
  EXPECT_EQ(list->text(), QStringLiteral("1-20"));
  EXPECT_EQ(chart().legend->itemCount(), 20);

  list->setText(QStringLiteral("2-3, 25-26"));
  window->findChild<QPushButton*>(QStringLiteral("btnTickListed"))->click();
  for (int g = 0; g < 48; ++g) {
    const bool chosen = g == 1 || g == 2 || g == 24 || g == 25;
    EXPECT_EQ(entry(g), chosen              ? Qt::Checked
                        : g >= 20 && g < 24 ? Qt::PartiallyChecked
                                            : Qt::Unchecked)
        << g;
  }
  EXPECT_EQ(chart().legend->itemCount(), 4);
  EXPECT_EQ(meter1->checkState(), Qt::PartiallyChecked);

  const size_t asked = prompts.asked.size();
  list->setText(QStringLiteral("1-49"));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(prompts.asked.size(), asked + 1);
  EXPECT_EQ(prompts.asked.back().text,
            "The channel list was not taken: channel 49 is not on this rack (CH1 to CH48).");
  EXPECT_EQ(chart().legend->itemCount(), 4);
}

TEST_F(WindowChannelsTest, SuppressUnusedChannelsNarrowsBothTables) {
  click(3);
  EXPECT_EQ(width(3), 2);
  EXPECT_EQ(width(20), 2);  // absent
  EXPECT_EQ(width(4), 60);
  EXPECT_EQ(width(47), 60);

  named<QCheckBox>(*window, "cbSuppressUnused")->setChecked(false);
  for (int g = 0; g < 48; ++g) EXPECT_EQ(width(g), 60) << g;

  named<QCheckBox>(*window, "cbSuppressUnused")->setChecked(true);
  EXPECT_EQ(width(3), 2);
  EXPECT_EQ(width(23), 2);
  EXPECT_EQ(width(24), 60);
  // The header stays as it was built.
  EXPECT_EQ(control<QTableView>("gridStats")->model()->columnCount(), 49);
  // The time column fits a whole stamp.
  QTableView* data = control<QTableView>("dataGrid");
  EXPECT_GT(data->columnWidth(0),
            data->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")));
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
