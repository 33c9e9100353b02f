// References in the window over simulated meters: REF under the channels' wave index, the "wl"
// and "ref" rows, the "Reference Table" window, and the absolute/relative switch during a run.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "gui/fm_reference.h"
#include "gui/string_grid_model.h"
#include "gui/window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

constexpr double kTolerance = 0.05;  // dB: the ADC's resolution at these levels

class WindowReferenceTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(1);
    ASSERT_EQ(start(), StartupResult::Ready);
  }

  TUSBOPM& meter() { return *window->rack.meter(0); }
  // Light of the wavelength the window has selected: a meter measures the power right only
  // under the wave index of the light that falls on it.
  void level(int ch, double dBm) {
    sim::Signal s;
    s.levelDbm = dBm;
    s.waveIndex = named<QComboBox>(*window, "lbWaveLength")->currentIndex();
    bridge.meter(0).setSignal(ch, s);
  }
  QString stats(int g, int row) {
    auto* grid = qobject_cast<TStringGridModel*>(control<QTableView>("gridStats")->model());
    return grid->Cell(g + 1, row);
  }
  // A click on the entry's box: the list toggles it, then the handler runs.
  void untick(int g) {
    named<QListWidget>(*window, "lstChannel")->item(g)->setCheckState(Qt::Unchecked);
  }
  void ref() { window->imREFMouseDown(); }
};

TEST_F(WindowReferenceTest, RefStoresUnderEachWaveIndexAndTheRelativeValueUsesTheIndexInForce) {
  named<QComboBox>(*window, "lbWaveLength")->setCurrentIndex(2);
  level(0, -12);
  ref();
  EXPECT_NEAR(meter().calTable[2][0].refPower, -12, kTolerance);
  EXPECT_EQ(stats(0, 1), QStringLiteral("1300"));
  EXPECT_NEAR(stats(0, 2).toDouble(), -12, kTolerance);
  EXPECT_EQ(stats(0, 2).size(), 8);  // "%8.3f"

  named<QComboBox>(*window, "lbWaveLength")->setCurrentIndex(1);
  level(0, -30);
  ref();
  EXPECT_NEAR(meter().calTable[1][0].refPower, -30, kTolerance);
  EXPECT_EQ(stats(0, 1), QStringLiteral("980"));
  EXPECT_NEAR(meter().calTable[2][0].refPower, -12, kTolerance);

  // Back at index 2 the earlier reference is the one a relative sample is taken against.
  named<QComboBox>(*window, "lbWaveLength")->setCurrentIndex(2);
  level(0, -30);
  named<QRadioButton>(*window, "cbGraphRel")->setChecked(true);
  window->Button2Click();
  EXPECT_NEAR(window->dataTable.value(0, 0), -30 - (-12), 2 * kTolerance);
  window->WriteReferenceRow();
  EXPECT_NEAR(stats(0, 2).toDouble(), -12, kTolerance);
}

TEST_F(WindowReferenceTest, AWaveIndexAboveSevenIsReportedAndMasked) {
  named<QComboBox>(*window, "lbWaveLength")->setCurrentIndex(2);
  meter().chBuffer[0].waveIndex = 10;
  meter().calTable[2][0].refPower = 0;
  level(0, -8);
  ref();
  ASSERT_FALSE(prompts.asked.empty());
  EXPECT_EQ(prompts.asked.back().text, "waveIndex not masked: 10");
  EXPECT_EQ(prompts.asked.back().kind, MsgKind::Information);
  EXPECT_LT(meter().calTable[2][0].refPower, -1);  // stored under 10 mod 8
}

TEST_F(WindowReferenceTest, AutorangeRunsBeforeTheCaptureOnlyWhenSelected) {
  named<QRadioButton>(*window, "RadioButton6")->setChecked(true);  // "Gain 3"
  ASSERT_FALSE(bridge.meter(0).autoRange());
  ref();
  EXPECT_FALSE(bridge.meter(0).autoRange());
  EXPECT_EQ(bridge.meter(0).gain(0), 3);
  // "Show References" autoranges whatever is selected.
  window->answerReferenceTable = [](TfmReferenceMultiple&) {};
  window->btnShowReferencesClick();
  EXPECT_TRUE(bridge.meter(0).autoRange());
}

TEST_F(WindowReferenceTest, AnUntickedChannelKeepsItsReferenceUntilItsActiveFlagIsSet) {
  const int w = meter().chBuffer[1].waveIndex;
  ASSERT_EQ(meter().chBuffer[0].waveIndex, w);
  untick(1);
  meter().calTable[w][1].refPower = -7.5;
  level(0, -20);
  level(1, -20);
  ref();
  EXPECT_NEAR(meter().calTable[w][0].refPower, -20, kTolerance);
  EXPECT_EQ(meter().calTable[w][1].refPower, -7.5);
  EXPECT_EQ(stats(1, 2), QStringLiteral("  -7.500"));

  // The reference table captures by the active flags, not by the check list.
  meter().chBuffer[1].active = true;
  window->answerReferenceTable = [w](TfmReferenceMultiple& table) {
    table.btnRef->click();
    EXPECT_TRUE(table.btnRef->isEnabled());
    const QString cell = table.gridRefModel->Cell(2, w + 1);  // "%5.3f"
    EXPECT_TRUE(cell.startsWith(QStringLiteral("-20.0")) ||
                cell.startsWith(QStringLiteral("-19.9")))
        << cell.toStdString();
    EXPECT_EQ(cell.section(QLatin1Char('.'), 1).size(), 3);
  };
  window->btnShowReferencesClick();
  EXPECT_NEAR(meter().calTable[w][1].refPower, -20, kTolerance);
}

TEST_F(WindowReferenceTest, TheReferenceCsvRecordIsWrittenOnlyForCsvWithoutBulk) {
  const QString path = folder.filePath(QStringLiteral("refs.csv"));
  prompts.files = {path.toStdString()};  // the save dialog that choosing CSV opens
  control<QRadioButton>("rbCSV")->setChecked(true);
  ASSERT_NE(window->dataFile.csv(), nullptr);
  auto lines = [&path]() {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringList();
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  };
  // Choosing the file writes nothing; the first reference record makes it, below its title.
  ASSERT_FALSE(QFileInfo::exists(path));
  ref();
  ASSERT_EQ(lines().size(), 2);
  const int before = lines().size();
  ref();
  ASSERT_EQ(lines().size(), before + 1);
  const QStringList fields = lines().back().trimmed().split(QLatin1Char(','));
  ASSERT_EQ(fields.size(), 4 + 24) << lines().back().toStdString();
  EXPECT_EQ(fields[1], QStringLiteral("Reference"));
  named<QCheckBox>(*window, "cbBulkSampling")->setChecked(true);
  ref();
  EXPECT_EQ(lines().size(), before + 1);
}

class ReferenceTableTest : public WindowReferenceTest {
 protected:
  // Shows the table with channels 2 and 5 unticked; `look` runs while it is open.
  void open(const std::function<void(TfmReferenceMultiple&)>& look) {
    untick(2);
    untick(5);
    meter().calTable[1][0].refPower = -3.25;
    window->answerReferenceTable = look;
    window->btnShowReferencesClick();
  }
};

TEST_F(ReferenceTableTest, ColumnsOfChannelsNotInUseAreHidden) {
  open([](TfmReferenceMultiple& table) {
    const TStringGridModel& grid = *table.gridRefModel;
    ASSERT_EQ(table.availableChannels, 24);
    ASSERT_EQ(grid.ColCount(), 25);
    ASSERT_EQ(grid.RowCount(), 9);
    for (int g = 0; g < 24; ++g) {
      const bool hidden = g == 2 || g == 5;
      EXPECT_EQ(table.gridRef->isColumnHidden(g + 1), hidden) << g;
      EXPECT_EQ(table.gridRef->columnWidth(g + 1) == 0, hidden) << g;
      EXPECT_EQ(grid.Cell(g + 1, 0), hidden ? QString() : QStringLiteral("Ch%1").arg(g + 1));
    }
    // Wavelength rows: the seven non-zero entries of meter 0's table; the eighth stays empty.
    EXPECT_EQ(grid.Cell(0, 1), QStringLiteral("850"));
    EXPECT_EQ(grid.Cell(0, 7), QStringLiteral("1625"));
    EXPECT_EQ(grid.Cell(0, 8), QString());
    EXPECT_EQ(grid.Cell(1, 2), QStringLiteral("-3.25"));  // "%5.2f"
    EXPECT_EQ(grid.Cell(1, 8), QString());
  });
}

TEST_F(ReferenceTableTest, AWavelengthRowSwitchesTheUsedChannelsOthersChangeNothing) {
  open([this](TfmReferenceMultiple& table) {
    const auto waveIndexes = [this]() {
      std::vector<int> w;
      for (int c = 0; c < 24; ++c) w.push_back(meter().chBuffer[c].waveIndex);
      return w;
    };
    const std::vector<int> before = waveIndexes();
    bridge.meter(0).clearLog();
    table.gridRefClick(0);  // the heading row
    table.gridRefClick(8);  // wave index 7 has no wavelength
    EXPECT_EQ(waveIndexes(), before);
    EXPECT_TRUE(bridge.meter(0).received.empty());

    // A real click on the row of 1310 nm (grid row 4, wave index 3).
    table.show();
    const QRect cell = table.gridRef->visualRect(table.gridRefModel->index(3, 1));
    QTest::mouseClick(table.gridRef->viewport(), Qt::LeftButton, {}, cell.center());
    // Each used channel is addressed, then given wave index 3; the others are left alone.
    const std::vector<uint8_t>& sent = bridge.meter(0).received;
    const auto addressed = [&sent](int c) {
      const uint8_t step[] = {0x20, static_cast<uint8_t>(c), 0x21, 3};
      return std::search(sent.begin(), sent.end(), std::begin(step), std::end(step)) != sent.end();
    };
    for (int c = 0; c < 24; ++c) {
      const bool used = c != 2 && c != 5;
      EXPECT_EQ(meter().chBuffer[c].waveIndex, used ? 3 : before[c]) << c;
      EXPECT_EQ(addressed(c), used) << c;
    }
    table.BitBtn1->click();
    EXPECT_EQ(table.result(), QDialog::Accepted);
  });
}

// A wavelength row asks first: No changes nothing; Yes switches the used channels, and the
// wavelength list and the data table's heading follow.
TEST_F(ReferenceTableTest, AWavelengthRowAsksBeforeItSwitches) {
  for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
    const int listBefore = named<QComboBox>(*window, "lbWaveLength")->currentIndex();
    const int waveBefore = meter().chBuffer[0].waveIndex;
    const QString headingBefore = control<QLabel>("lbWave")->text();
    ASSERT_NE(waveBefore, 3);
    open([&](TfmReferenceMultiple& table) {
      prompts.answers = {answer};
      bridge.meter(0).clearLog();
      table.gridRefClick(4);  // 1310 nm, wave index 3
      EXPECT_EQ(askedTexts().back(), "Switch the channels of meter 0 to 1310 nm?");
      EXPECT_EQ(bridge.meter(0).received.empty(), answer == MsgResult::No);
    });
    const bool yes = answer == MsgResult::Yes;
    EXPECT_EQ(meter().chBuffer[0].waveIndex, yes ? 3 : waveBefore);
    EXPECT_EQ(named<QComboBox>(*window, "lbWaveLength")->currentIndex(), yes ? 3 : listBefore);
    EXPECT_EQ(control<QLabel>("lbWave")->text(), yes ? QStringLiteral("1310") : headingBefore);
  }
}

// The table pages over the meters: the selector shows each meter's channels and references,
// and a wavelength row switches the shown meter only.
class ReferencePagesTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2);
    ASSERT_EQ(start(), StartupResult::Ready);
  }
};

TEST_F(ReferencePagesTest, EveryMeterHasItsPage) {
  TUSBOPM& second = *window->rack.meter(1);
  second.calTable[1][0].refPower = -4.5;
  const int firstBefore = window->rack.meter(0)->chBuffer[0].waveIndex;
  window->answerReferenceTable = [&](TfmReferenceMultiple& table) {
    auto* selector = table.findChild<QComboBox*>(QStringLiteral("cbRefMeter"));
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->count(), 2);
    EXPECT_FALSE(selector->toolTip().isEmpty());
    EXPECT_EQ(table.gridRefModel->Cell(1, 0), QStringLiteral("Ch1"));
    selector->setCurrentIndex(1);
    EXPECT_EQ(table.shownMeter(), 1);
    EXPECT_EQ(table.gridRefModel->Cell(1, 0), QStringLiteral("Ch25"));
    EXPECT_EQ(table.gridRefModel->Cell(24, 0), QStringLiteral("Ch48"));
    EXPECT_EQ(table.gridRefModel->Cell(1, 2), QStringLiteral("-4.50"));
    prompts.answers = {MsgResult::Yes};
    table.gridRefClick(4);
    EXPECT_EQ(askedTexts().back(), "Switch the channels of meter 1 to 1310 nm?");
  };
  window->btnShowReferencesClick();
  EXPECT_EQ(second.chBuffer[0].waveIndex, 3);
  EXPECT_EQ(second.chBuffer[23].waveIndex, 3);
  EXPECT_EQ(window->rack.meter(0)->chBuffer[0].waveIndex, firstBefore);
}

// The absolute/relative switch while a timed run goes on.
class ModeSwitchTest : public WindowReferenceTest {
 protected:
  void SetUp() override {
    WindowReferenceTest::SetUp();
    window->StartRun();
    ASSERT_TRUE(window->run->timedRunning());
    ASSERT_EQ(window->acq.sampleCount, 1);
  }
  void TearDown() override { window->run->Stop(); }
  bool relativeShown() {
    return !control<QGroupBox>("gbVertRel")->isHidden() &&
           !named<QPushButton>(*window, "btnShowReferences")->isHidden() &&
           control<QGroupBox>("gbVertAbs")->isHidden();
  }
  QCPGrid* powerGrid() { return control<QCustomPlot>("Chart1")->yAxis->grid(); }
  bool minorGrid() { return powerGrid()->subGridVisible(); }
};

TEST_F(ModeSwitchTest, OkRestartsTheRunInTheNewModeWithFreshStatistics) {
  const std::string toRelative =
      "Changing measurement to relative will reset the running statistics. Reset the "
      "measurement ?";
  const std::string toAbsolute =
      "Changing measurement to absolute will reset the running statistics. Reset the "
      "measurement ?";
  // OK, then No to appending: numbering starts again.
  prompts.answers = {MsgResult::Ok, MsgResult::No};
  named<QRadioButton>(*window, "cbGraphRel")->setChecked(true);
  ASSERT_EQ(askedTexts().size(), 2u);
  EXPECT_EQ(askedTexts()[0], toRelative);
  EXPECT_EQ(prompts.asked[0].kind, MsgKind::Warning);
  EXPECT_EQ(prompts.asked[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(askedTexts()[1], "Append current data?");
  EXPECT_TRUE(window->run->timedRunning());
  EXPECT_EQ(window->acq.sampleCount, 1);
  EXPECT_TRUE(window->acq.options.relative);
  EXPECT_TRUE(relativeShown());

  // OK, then Yes to appending: the numbering goes on, the statistics start afresh anyway.
  window->acq.stats[0].min = -999;
  window->acq.stats[0].max = 999;
  prompts.answers = {MsgResult::Ok, MsgResult::Yes};
  named<QRadioButton>(*window, "cbGraphAbs")->setChecked(true);
  ASSERT_EQ(askedTexts().size(), 4u);
  EXPECT_EQ(askedTexts()[2], toAbsolute);
  EXPECT_EQ(window->acq.sampleCount, 2);
  EXPECT_FALSE(window->acq.options.relative);
  EXPECT_GT(window->acq.stats[0].min, -999);
  EXPECT_LT(window->acq.stats[0].max, 999);
  EXPECT_FALSE(relativeShown());
}

TEST_F(ModeSwitchTest, CancelGoesBackWithoutRestartAndSetsTheMinorGrid) {
  struct Case {
    bool toRelative;
    bool gridAfter;  // back to relative hides it, back to absolute shows it
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    // Get into the opposite mode first.
    prompts.answers = {MsgResult::Ok, MsgResult::Yes};
    (c.toRelative ? named<QRadioButton>(*window, "cbGraphAbs")
                  : named<QRadioButton>(*window, "cbGraphRel"))
        ->setChecked(true);
    powerGrid()->setSubGridVisible(!c.gridAfter);
    const size_t asked = prompts.asked.size();
    const int count = window->acq.sampleCount;

    prompts.answers = {MsgResult::Cancel};
    (c.toRelative ? named<QRadioButton>(*window, "cbGraphRel")
                  : named<QRadioButton>(*window, "cbGraphAbs"))
        ->setChecked(true);
    EXPECT_EQ(prompts.asked.size(), asked + 1) << c.toRelative;
    EXPECT_EQ(named<QRadioButton>(*window, "cbGraphRel")->isChecked(), !c.toRelative);
    EXPECT_EQ(relativeShown(), !c.toRelative);
    EXPECT_EQ(window->acq.sampleCount, count);
    EXPECT_TRUE(window->run->timedRunning());
    EXPECT_EQ(minorGrid(), c.gridAfter) << c.toRelative;
  }
}

TEST_F(WindowReferenceTest, WithoutARunTheModeSwitchAsksNothing) {
  named<QRadioButton>(*window, "cbGraphRel")->setChecked(true);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_FALSE(control<QGroupBox>("gbVertRel")->isHidden());
  EXPECT_FALSE(named<QPushButton>(*window, "btnShowReferences")->isHidden());
  EXPECT_TRUE(control<QGroupBox>("gbVertAbs")->isHidden());
  named<QRadioButton>(*window, "cbGraphAbs")->setChecked(true);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(control<QGroupBox>("gbVertRel")->isHidden());
  EXPECT_TRUE(named<QPushButton>(*window, "btnShowReferences")->isHidden());
}

}  // namespace
}  // namespace zerin
