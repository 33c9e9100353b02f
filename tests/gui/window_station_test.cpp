// The station at a glance: the status bar over a run and after the things the operator saves,
// and the meters list of the Instruments sheet as meters stop answering and come back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <string>

#include "gui/controls/time_select.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/meters_view.h"
#include "gui/views/status_bar_view.h"
#include "window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

class WindowStationTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2);
    ASSERT_EQ(start(), StartupResult::Ready);
    setPeriodMs(100);
    bar = control<StatusBarView>("sbStation");
    meters = control<MetersView>("tblMeters");
    ASSERT_TRUE(bar && meters);
  }
  TfmZerin& w() { return *window; }
  // One more cycle of the timed run, a second later.
  void cycle() {
    clock.advanceMillis(1000);
    w().run->timerAcqTimer();
  }
  std::string state(int row) const {
    return meters->item(row, MetersView::State)->text().toStdString();
  }

  StatusBarView* bar = nullptr;
  MetersView* meters = nullptr;
};

TEST_F(WindowStationTest, TheStatusBarFollowsARun) {
  EXPECT_EQ(bar->RunStateText(), "Idle");
  EXPECT_EQ(bar->SamplesText(), "Samples 0");
  EXPECT_TRUE(bar->RemainingText().isEmpty());

  named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
  w().measurementSheet->testLength()->SetTotalSeconds(60);
  w().imSTARTMouseDown();
  EXPECT_EQ(bar->RunStateText(), "Running");
  EXPECT_EQ(bar->SamplesText(), "Samples 1");
  for (int i = 0; i < 4; ++i) cycle();
  EXPECT_EQ(bar->SamplesText(), "Samples 5");
  // The fake clock moved four seconds (and a little for the transfers).
  EXPECT_TRUE(bar->ElapsedText().startsWith("Elapsed 0:00:0")) << bar->ElapsedText().toStdString();
  EXPECT_GE(bar->ElapsedText().right(1).toInt(), 4);
  EXPECT_TRUE(bar->RemainingText().startsWith("Left 0:0:5")) << bar->RemainingText().toStdString();
  EXPECT_EQ(bar->ReplacedText(), "Replaced 0");

  w().imSTOPMouseDown();
  EXPECT_EQ(bar->RunStateText(), "Idle");
  EXPECT_TRUE(bar->RemainingText().isEmpty());
  EXPECT_EQ(bar->SamplesText(), "Samples 5") << "the last run's count stays";
}

TEST_F(WindowStationTest, TheDataFileAndWhatWasSavedShowInTheStatusBar) {
  const std::string csv = folder.filePath("station.csv").toStdString();
  prompts.files = {csv};
  control<QRadioButton>("rbCSV")->click();
  EXPECT_EQ(bar->DataFileText(), "File station.csv");
  control<QRadioButton>("rbDoNotStore")->click();
  EXPECT_EQ(bar->DataFileText(), "No data file");

  EXPECT_TRUE(bar->currentMessage().isEmpty());
  control<QPushButton>("btnSaveINI")->click();
  EXPECT_EQ(bar->currentMessage(), "Setup saved");
}

TEST_F(WindowStationTest, TheMetersListShowsEveryMeterAndWhetherItAnswers) {
  EXPECT_EQ(w().pcSetup->currentWidget(), w().tbSetupInstruments) << "the window opens here";
  ASSERT_EQ(meters->rowCount(), 2);
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const TUSBOPM* m = w().rack.meter(d);
    EXPECT_EQ(meters->item(d, MetersView::Slot)->text(), QString::number(d));
    EXPECT_EQ(meters->item(d, MetersView::Description)->text().toStdString(), m->deviceDesc);
    EXPECT_EQ(meters->item(d, MetersView::Serial)->text().toStdString(), m->serialNumberUSB);
    EXPECT_TRUE(meters->item(d, MetersView::Wavelength)->text().endsWith(" nm"));
    EXPECT_EQ(meters->item(d, MetersView::Gain)->text(), "Auto");
    EXPECT_EQ(state(d), "answering");
  }
  // The settings of the Measurement sheet (they act on the first meter) show at once.
  named<QRadioButton>(w(), "RadioButton6")->click();  // "Gain 3"
  EXPECT_EQ(meters->item(0, MetersView::Gain)->text(), "Gain 3");
  named<QComboBox>(w(), "lbWaveLength")->setCurrentIndex(3);
  EXPECT_EQ(meters->item(0, MetersView::Wavelength)->text(), "1310 nm");
  named<QRadioButton>(w(), "rbAutoRange")->click();
  EXPECT_EQ(meters->item(0, MetersView::Gain)->text(), "Auto");

  named<QPushButton>(w(), "btnCheckAll")->click();
  w().imSTARTMouseDown();
  bridge.unplug(1);
  cycle();
  EXPECT_EQ(state(0), "answering");
  EXPECT_EQ(state(1), "lost");
  // Every channel of the lost meter stood in with its last valid value.
  EXPECT_EQ(bar->ReplacedText(), "Replaced 24");

  bridge.plugBack(1);
  for (int i = 0; i < 4; ++i) cycle();  // it is looked for every few seconds
  EXPECT_EQ(state(1), "reconnected");
  w().imSTOPMouseDown();
}

// The controls of the station can be reached from the keyboard and say what they are for.
TEST_F(WindowStationTest, TheAddedControlsHaveTipsAndTakeTheFocus) {
  for (const char* name : {"lbRunState", "lbElapsed", "lbRemaining", "lbSamples",
                           "lbStatusDataFile", "lbReplaced", "tblMeters", "lbTriggerState"}) {
    SCOPED_TRACE(name);
    QWidget* c = control<QWidget>(name);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->toolTip().isEmpty());
    EXPECT_TRUE(c->focusPolicy() & Qt::TabFocus);
  }
  EXPECT_FALSE(control<QWidget>("pbarBulk")->toolTip().isEmpty());
}

}  // namespace
}  // namespace zerin
