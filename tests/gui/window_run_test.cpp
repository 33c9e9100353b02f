// The live run in the window: START and STOP, the append and unsaved-bulk questions, the
// countdown, the buttons of the Measurement sheet and the mode interlocks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "gui/controls/time_select.h"
#include "gui/fm_timer.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/window_sinks.h"
#include "seams/pump.h"
#include "window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

class WindowRunTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2);
    ASSERT_EQ(start(), StartupResult::Ready);
    setPeriodMs(100);
  }
  TfmZerin& w() { return *window; }
  bool setupShown() { return w().pcMain->isTabVisible(w().pcMain->indexOf(w().tbSetup)); }
  void pressStart() { w().imSTARTMouseDown(); }
  void pressStop() { w().imSTOPMouseDown(); }
};

TEST_F(WindowRunTest, StartTakesTheFirstSampleAtOnceAndStopEndsTheRun) {
  pressStart();
  EXPECT_EQ(w().acq.sampleCount, 1);
  EXPECT_TRUE(w().timerAcq->isActive());
  EXPECT_EQ(w().timerAcq->interval(), 100);
  EXPECT_FALSE(control<QWidget>("imSTART")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QWidget>("imREF")->isVisibleTo(&w()));
  EXPECT_TRUE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
  EXPECT_FALSE(setupShown());
  EXPECT_EQ(w().pcMain->currentWidget(), w().tbDataTable);
  w().run->timerAcqTimer();
  w().run->timerAcqTimer();
  EXPECT_EQ(w().acq.sampleCount, 3);
  pressStop();
  EXPECT_FALSE(w().timerAcq->isActive());
  EXPECT_TRUE(control<QWidget>("imSTART")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
  EXPECT_TRUE(setupShown());
  EXPECT_EQ(control<QLabel>("lbCount")->text(), "3") << "three samples taken";
  EXPECT_EQ(w().dataTable.rowCount(), 3);
  EXPECT_GT(w().graphView->liveSink().pointCount(0), 0);
}

// START and STOP pressed on the button bar; the bar shows the run's state. STOP inside a
// continuous run leaves at once, but START comes back only once the cycle in progress has
// written its sample and the run is over.
TEST_F(WindowRunTest, TheButtonBarFollowsTheRunsState) {
  static TfmZerin* win;
  static QWidget *start, *stop;
  static struct {
    bool pressed = false;
    RunState state = RunState::Idle;
    bool startShown = true, stopShown = true;
  } seen;
  seen = {};
  win = &w();
  start = control<QWidget>("imSTART");
  stop = control<QWidget>("imSTOP");
  named<QCheckBox>(w(), "cbContSampling")->click();
  setMessagePump([] {
    if (seen.pressed || win->acq.sampleCount < 2) return;
    seen.pressed = true;
    EXPECT_TRUE(stop->isVisibleTo(win));
    QTest::mousePress(stop, Qt::LeftButton);
    seen.state = win->run->state();
    seen.startShown = start->isVisibleTo(win);
    seen.stopShown = stop->isVisibleTo(win);
  });
  QTest::mousePress(start, Qt::LeftButton);
  setMessagePump(nullptr);
  ASSERT_TRUE(seen.pressed);
  EXPECT_EQ(seen.state, RunState::Finishing);
  EXPECT_FALSE(seen.startShown);
  EXPECT_FALSE(seen.stopShown);
  EXPECT_FALSE(w().run->going());
  EXPECT_TRUE(start->isVisibleTo(&w()));
  EXPECT_TRUE(control<QWidget>("imREF")->isVisibleTo(&w()));
  EXPECT_FALSE(stop->isVisibleTo(&w()));
}

TEST_F(WindowRunTest, TheSecondStartAsksWhetherToAppend) {
  pressStart();
  pressStop();
  prompts.answers = {MsgResult::Yes};
  pressStart();
  EXPECT_EQ(askedTexts().back(), "Append current data?");
  EXPECT_EQ(w().acq.sampleCount, 2) << "numbering continues";
  pressStop();
  prompts.answers = {MsgResult::No};
  pressStart();
  EXPECT_EQ(w().acq.sampleCount, 1) << "numbering restarts";
  pressStop();
}

TEST_F(WindowRunTest, AnUnsavedBulkRunCanHoldTheStartBack) {
  w().bulksaved = false;
  prompts.answers = {MsgResult::No};
  pressStart();
  EXPECT_NE(askedTexts().back().find("The BulkFile has not been saved"), std::string::npos);
  EXPECT_EQ(w().acq.sampleCount, 0);
  EXPECT_TRUE(control<QWidget>("imSTART")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
  EXPECT_EQ(w().pcSetup->currentWidget(), w().tbSetupDataFile);
  prompts.answers = {MsgResult::Yes};
  pressStart();
  EXPECT_TRUE(w().bulksaved);
  EXPECT_EQ(w().acq.sampleCount, 1);
  pressStop();
}

TEST_F(WindowRunTest, ASlowPeriodShowsTheCountdownWhichCountsDown) {
  w().measurementSheet->period()->SetTotalSeconds(21);
  named<QCheckBox>(w(), "cbSHowCOuntDown")->setChecked(true);
  pressStart();
  EXPECT_TRUE(w().dlgTimer->isVisible());
  EXPECT_EQ(w().dlgTimer->lbTimer->text(), "21");
  w().timerCountDownTimer();
  EXPECT_EQ(w().dlgTimer->lbTimer->text(), "20");
  w().run->countDown = 1;
  w().timerCountDownTimer();
  EXPECT_FALSE(w().dlgTimer->isVisible());
  EXPECT_EQ(w().run->countDown, 21);
  pressStop();
}

TEST_F(WindowRunTest, ExecuteOneAcquisitionAndResetSampleCount) {
  named<QPushButton>(w(), "Button2")->click();
  EXPECT_EQ(w().acq.sampleCount, 1);
  EXPECT_EQ(w().pcMain->currentWidget(), w().tbDataTable);
  EXPECT_FALSE(w().dataTable.timeText(0).empty());
  named<QPushButton>(w(), "btnResetSample")->click();
  EXPECT_EQ(w().acq.sampleCount, 0);
  EXPECT_EQ(w().graphView->liveSink().pointCount(0), 0);
  named<QPushButton>(w(), "btnResetTimer")->click();
  EXPECT_EQ(w().measurementSheet->period()->GetTotalMilliseconds(), 1000);
}

TEST_F(WindowRunTest, ModeBoxesCannotBeTickedDuringARun) {
  pressStart();
  named<QCheckBox>(w(), "cbContSampling")->click();
  EXPECT_FALSE(named<QCheckBox>(w(), "cbContSampling")->isChecked());
  named<QCheckBox>(w(), "cbScope")->click();
  EXPECT_FALSE(named<QCheckBox>(w(), "cbScope")->isChecked());
  pressStop();
  named<QCheckBox>(w(), "cbContSampling")->click();
  EXPECT_TRUE(named<QCheckBox>(w(), "cbContSampling")->isChecked());
  named<QCheckBox>(w(), "cbScope")->click();
  EXPECT_TRUE(named<QCheckBox>(w(), "cbScope")->isChecked());
  EXPECT_FALSE(named<QCheckBox>(w(), "cbContSampling")->isChecked()) << "scope unticks continuous";
}

TEST_F(WindowRunTest, AContinuousRunEndsByItsTestLength) {
  named<QCheckBox>(w(), "cbContSampling")->click();
  named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
  w().measurementSheet->testLength()->SetTotalSeconds(2);
  // Each message pass lets a millisecond go by.
  static FakeClock* fake = nullptr;
  fake = &clock;
  MessagePump previous = setMessagePump([] { fake->advanceMillis(1); });
  pressStart();
  setMessagePump(previous);
  EXPECT_GE(w().acq.sampleCount, 10);
  EXPECT_TRUE(control<QWidget>("imSTART")->isVisibleTo(&w()));
  EXPECT_TRUE(setupShown());
  EXPECT_TRUE(control<QLabel>("lblTimeleft")->text().isEmpty());
}

}  // namespace
}  // namespace zerin
