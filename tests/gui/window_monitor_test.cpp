// The watch over the paths in the window: the Monitor sheet's settings taken at START, the
// change rows of the data table coloured by verdict, the failed channels in the status line,
// the run report beside the data file at the end of the run, and the sheet kept by "Save Setup".
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <cmath>

#include "gui/data_file_fixture.h"
#include "gui/string_grid_model.h"
#include "gui/views/data_table_view.h"
#include "gui/views/monitor_sheet.h"
#include "gui/views/status_bar_view.h"

namespace zerin::testing {
namespace {

class MonitorWindowTest : public DataFileTest {
 protected:
  TStringGridModel& stats() {
    return *qobject_cast<TStringGridModel*>(control<QTableView>("gridStats")->model());
  }
  // The data table's row of `label` ("chg", "least", "most").
  int statsRow(const char* label) {
    for (int row = 0; row < stats().RowCount(); ++row)
      if (stats().Cell(0, row) == QLatin1String(label)) return row;
    ADD_FAILURE() << "no row " << label;
    return 0;
  }
};

// Simulated levels CH1 -10, CH2 -11, CH5 -14 dBm; a floor of -10.5 dBm fails CH2 and CH5.
TEST_F(MonitorWindowTest, TheFloorFailsChannelsAndTheReportFollowsTheRun) {
  startWindow();
  tick({0, 1, 4});
  control<QCheckBox>("cbFloor")->setChecked(true);
  control<QDoubleSpinBox>("edFloor")->setValue(-10.5);
  const fs::path csv = file("run.csv");
  choose("rbCSV", csv);
  pressStart();
  cycles(3);
  EXPECT_EQ(w().statusBar->FailedText(), QStringLiteral("Failed 2"));
  EXPECT_EQ(w().FailedChannels(), (std::vector<int>{1, 4}));
  // The graph draws the channels that failed when asked to.
  auto* pick = control<QComboBox>("cbDrawMeter");
  const auto drawn = [&]() {
    std::vector<int> ids;
    auto* chart = control<QCustomPlot>("Chart1");
    for (int g = 0; g < chart->graphCount(); ++g)
      if (chart->graph(g)->visible()) ids.push_back(g);
    return ids;
  };
  ASSERT_TRUE(
      qobject_cast<QStandardItemModel*>(pick->model())->item(pick->count() - 1)->isEnabled());
  pick->setCurrentIndex(pick->count() - 1);
  EXPECT_EQ(drawn(), (std::vector<int>{1, 4}));
  w().dataTableView->RefreshTables();  // as the redraw at screen rate does
  const int chg = statsRow("chg");
  for (int g : {0, 1, 4}) {
    SCOPED_TRACE("CH" + std::to_string(g + 1));
    // The change from the first sample: its span is that of the statistics' min and max.
    double v[3];
    const int rows[] = {chg, statsRow("least"), statsRow("most")};
    for (int k = 0; k < 3; ++k) {
      const QString cell = stats().Cell(g + 1, rows[k]).trimmed();
      ASSERT_FALSE(cell.isEmpty()) << rows[k];
      v[k] = cell.toDouble();
      EXPECT_LT(std::abs(v[k]), 0.3) << "steady, but for noise";
    }
    EXPECT_LE(v[1], v[0]);
    EXPECT_LE(v[0], v[2]);
    const double span = stats().Cell(g + 1, statsRow("max")).toDouble() -
                        stats().Cell(g + 1, statsRow("min")).toDouble();
    EXPECT_NEAR(v[2] - v[1], span, 0.003);
    // Green while it passes, red once it failed.
    const QColor colour = stats().CellColour(g + 1, chg);
    if (g == 0) {
      EXPECT_GT(colour.green(), colour.red());
    } else {
      EXPECT_GT(colour.red(), colour.green());
    }
  }
  pressStop();
  const std::string html = readBytes(csv.string() + ".report.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("FAIL"), std::string::npos);
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos) << "the plots are inside";
  const QStringList lines = memo();
  EXPECT_EQ(lines.filter(QStringLiteral("CH2 fails")).size(), 1) << "told once";
  EXPECT_EQ(lines.filter(QStringLiteral("CH1 fails")).size(), 0);

  // "Run Report...": a report that cannot be written is an error the operator sees; one that
  // can goes where the operator said.
  const size_t before = prompts.asked.size();
  prompts.files.push_back(file("gone/asked.html").string());
  control<QPushButton>("btnRunReport")->click();
  EXPECT_EQ(errorsShown(before).size(), 1u);
  prompts.files.push_back(file("asked.html").string());
  control<QPushButton>("btnRunReport")->click();
  EXPECT_EQ(errorsShown(before).size(), 1u);
  EXPECT_NE(readBytes(file("asked.html")).find("FAIL"), std::string::npos);

  // A second run starts with every channel passing again until it fails again.
  prompts.answers = {MsgResult::No};
  control<QDoubleSpinBox>("edFloor")->setValue(-12.0);
  pressStart();
  cycles(1);
  EXPECT_EQ(w().FailedChannels(), (std::vector<int>{4}));
  EXPECT_EQ(drawn(), (std::vector<int>{4})) << "the pick follows the new run's failures";
  pressStop();
}

// A monitor list the sheet cannot read keeps the run from starting, and says why.
TEST_F(MonitorWindowTest, AMalformedMonitorListRefusesStart) {
  startWindow();
  tick({0});
  control<QLineEdit>("edMonitorChannels")->setText(QStringLiteral("1:99"));
  pressStart();
  EXPECT_EQ(w().acq.sampleCount, 0);
  ASSERT_FALSE(prompts.asked.empty());
  EXPECT_NE(prompts.asked.back().text.find("Monitor settings"), std::string::npos);
  EXPECT_FALSE(control<QLabel>("lbMonitorProblem")->text().isEmpty());
}

// "Save Setup" keeps the sheet; the next window shows it again.
TEST_F(MonitorWindowTest, TheSheetIsKeptInTheSettingsFile) {
  startWindow();
  control<QLineEdit>("edMonitorChannels")->setText(QStringLiteral("1:24"));
  control<QDoubleSpinBox>("edLimitDb")->setValue(0.2);
  control<QCheckBox>("cbCeiling")->setChecked(true);
  control<QDoubleSpinBox>("edCeiling")->setValue(-3.0);
  control<QPushButton>("btnSaveINI")->click();
  const std::string text = readBytes(paths().settingsFile);
  EXPECT_NE(text.find("[Monitor]"), std::string::npos) << text;
  EXPECT_NE(text.find("MonitorChannels=1:24"), std::string::npos) << text;

  window.reset();
  ASSERT_EQ(start(), StartupResult::Ready);
  MonitorSettings s;
  std::string error;
  ASSERT_TRUE(w().monitorSheet->settings(s, error)) << error;
  EXPECT_EQ(s.monitor[0], 23);
  EXPECT_DOUBLE_EQ(s.limitDb, 0.2);
  EXPECT_DOUBLE_EQ(s.ceilingDbm, -3.0);
  EXPECT_TRUE(std::isnan(s.floorDbm));
}

}  // namespace
}  // namespace zerin::testing
