// The edges of a live run in the window: closing the window while a run goes on, a window
// without a meter, the statistics of a fresh numbering, the bottom axis of a continuous run, and
// the graph ranges that "Save Setup" keeps for the next start.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

#include "gui/controls/time_select.h"
#include "gui/data_file_fixture.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "seams/pump.h"
#include "storage/workbook_reader.h"

namespace zerin {

using zerin::testing::named;
namespace {

namespace fs = std::filesystem;

using testing::DataFileTest;
using testing::readCsv;

// Rows of a CSV file that are samples: a first field that is a date, a second that is a time.
size_t csvSamples(const fs::path& path) {
  size_t n = 0;
  for (const auto& r : readCsv(path)) n += r.size() > 2 && r[1].size() == 12 && r[1][2] == ':';
  return n;
}

// ---- closing the window ----

struct CloseCase {
  const char* name;
  bool continuous;
  bool xls;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringRunTest : public DataFileTest, public ::testing::WithParamInterface<CloseCase> {
 protected:
  // Each message pass lets a millisecond go by; the 300th closes the window.
  static void pass() {
    current->clock.advanceMillis(1);
    if (++passes == 300) current->w().close();
  }
  static inline CloseDuringRunTest* current = nullptr;
  static inline int passes = 0;
};

// The window closes while a run goes on (between cycles of a timed run, inside a cycle of a
// continuous one): the run ends as STOP ends it, and the data file holds every sample taken.
TEST_P(CloseDuringRunTest, TheRunEndsAsByStopAndEverySampleIsKept) {
  const CloseCase& c = GetParam();
  startWindow();
  const fs::path path = file(c.xls ? "run.xls" : "run.csv");
  tick({0, 3});
  choose(c.xls ? "rbXLS" : "rbCSV", path);
  w().show();
  if (c.continuous) named<QCheckBox>(w(), "cbContSampling")->click();
  // A run that ignores the close still ends, by its test length.
  named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
  w().measurementSheet->testLength()->SetTotalSeconds(30);
  current = this;
  passes = 0;
  MessagePump previous = setMessagePump(&CloseDuringRunTest::pass);
  pressStart();
  if (!c.continuous) {
    cycles(3);
    w().close();
  }
  setMessagePump(previous);

  EXPECT_LT(passes, 2000) << "ended by the close, not by the test length";
  EXPECT_FALSE(w().run->going());
  EXPECT_FALSE(w().timerAcq->isActive());
  EXPECT_TRUE(control<QWidget>("imSTART")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
  const int taken = w().acq.sampleCount;
  ASSERT_GE(taken, 2);
  if (c.xls) {
    // Samples start on row startRow + 3 of the workbook on disk.
    EXPECT_EQ(LoadWorkbookFile(path.string()).lastRow(), 3 + 3 + taken - 1);
  } else {
    EXPECT_EQ(csvSamples(path), static_cast<size_t>(taken));
  }
}

const CloseCase kCloseCases[] = {
    {"timed run, CSV", false, false},
    {"timed run, XLS", false, true},
    {"continuous run, CSV", true, false},
    {"continuous run, XLS", true, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, CloseDuringRunTest, ::testing::ValuesIn(kCloseCases));

// ---- no meter ----

class NoMeterTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    // Two bridges whose descriptions no meter of ours carries.
    addRack(2, [](int, sim::MeterConfig& c) { c.description = "Elmar "; });
    ASSERT_EQ(start(), StartupResult::Ready);
    ASSERT_EQ(window->rack.activeOPM, -1);
  }
  TfmZerin& w() { return *window; }
};

TEST_F(NoMeterTest, TheWindowIsUsableAndEveryStartIsRefused) {
  named<QPushButton>(w(), "btnResetTimer")->click();
  EXPECT_EQ(w().measurementSheet->period()->GetTotalMilliseconds(), 1000);
  named<QPushButton>(w(), "btnResetSample")->click();
  for (QCheckBox* mode :
       {static_cast<QCheckBox*>(nullptr), named<QCheckBox>(w(), "cbContSampling"),
        named<QCheckBox>(w(), "cbBulkSampling"), named<QCheckBox>(w(), "cbScope")}) {
    if (mode && !mode->isChecked()) mode->click();
    prompts.asked.clear();
    w().imSTARTMouseDown();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().kind, MsgKind::Error);
    EXPECT_EQ(prompts.asked.back().text, NoMeterMessage());
    EXPECT_FALSE(w().run->going());
    EXPECT_TRUE(control<QWidget>("imSTART")->isVisibleTo(&w()));
    EXPECT_FALSE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
    EXPECT_TRUE(w().pcMain->isTabVisible(w().pcMain->indexOf(w().tbSetup)));
    EXPECT_EQ(w().acq.sampleCount, 0);
  }
  w().imSTOPMouseDown();
  named<QPushButton>(w(), "Button2")->click();
}

// ---- statistics of a fresh numbering ----

class FreshStatsTest : public DataFileTest {
 protected:
  // The statistics of slot 0 agree with every value the table holds for it.
  void expectStatsOfTable(int g) {
    double lo = INFINITY, hi = -INFINITY;
    for (int n = 0; n < w().acq.sampleCount; ++n) {
      const double v = std::stod(w().dataTable.valueText(n, g));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_NEAR(w().acq.stats[g].min, lo, 0.001);
    EXPECT_NEAR(w().acq.stats[g].max, hi, 0.001);
  }
  // A continuous run that STOP ends once `samples` were taken.
  void runContinuously(int samples) {
    current = this;
    stopAt = samples;
    MessagePump previous = setMessagePump(&FreshStatsTest::pass);
    pressStart();
    setMessagePump(previous);
  }
  static void pass() {
    if (current->w().acq.sampleCount >= stopAt) {
      current->w().imSTOPMouseDown();
    }
  }
  static inline FreshStatsTest* current = nullptr;
  static inline int stopAt = 0;
};

// Every path that starts a numbering at 0 starts the statistics with it, also when the run
// that follows appends: min and max are those of the values taken, never the zeros the window
// was created with.
TEST_F(FreshStatsTest, EveryPathThatStartsANumberingStartsFreshStatistics) {
  startWindow();
  tick({0});
  named<QPushButton>(w(), "Button2")->click();  // "Execute one acquisition"
  prompts.answers = {MsgResult::Yes};
  pressStart();
  cycles(2);
  pressStop();
  EXPECT_EQ(w().acq.sampleCount, 4) << "one, then START's first and two more";
  expectStatsOfTable(0);
  EXPECT_LT(w().acq.stats[0].max, -1) << "the meter's level, not 0.000";

  // "Reset Sample Count", then a continuous run of a few cycles.
  named<QPushButton>(w(), "btnResetSample")->click();
  named<QCheckBox>(w(), "cbContSampling")->click();
  runContinuously(3);
  EXPECT_GE(w().acq.sampleCount, 3);
  expectStatsOfTable(0);
}

// ---- the bottom axis of a continuous run ----

TEST_F(FreshStatsTest, AContinuousRunScrollsAsTheGraphSheetShows) {
  startWindow();
  tick({0});
  control<QSpinBox>("edNPoints")->setValue(5);
  QCheckBox* scroll = control<QCheckBox>("cbGraphScroll");
  ASSERT_TRUE(scroll->isChecked());
  named<QCheckBox>(w(), "cbContSampling")->click();
  EXPECT_TRUE(scroll->isChecked());
  runContinuously(20);
  w().graphView->liveSink().flush();
  const int n = w().acq.sampleCount - 1;  // the last sample's number
  const QCPRange bottom = control<QCustomPlot>("Chart1")->xAxis->range();
  EXPECT_DOUBLE_EQ(bottom.upper, n);
  EXPECT_DOUBLE_EQ(bottom.lower, n - 5);
}

// ---- graph ranges and "Save Setup" ----

TEST_F(FreshStatsTest, TypedRangesAreWhatSaveSetupKeepsForTheNextStart) {
  startWindow();
  // Typed into both vertical groups, with no sheet change in between.
  const auto field = [this](const char* name) { return control<QDoubleSpinBox>(name); };
  field("edYMaxAbs")->setValue(-5);
  field("edYMinAbs")->setValue(-35);
  field("edYMaxRel")->setValue(2.5);
  field("edYMinRel")->setValue(-2.5);
  w().btnSaveINI->click();
  window.reset();
  startWindow();
  EXPECT_DOUBLE_EQ(field("edYMaxAbs")->value(), -5);
  EXPECT_DOUBLE_EQ(field("edYMinAbs")->value(), -35);
  EXPECT_DOUBLE_EQ(field("edYMaxRel")->value(), 2.5);
  EXPECT_DOUBLE_EQ(field("edYMinRel")->value(), -2.5);
  const QCPRange power = control<QCustomPlot>("Chart1")->yAxis->range();
  EXPECT_DOUBLE_EQ(power.upper, -5);
  EXPECT_DOUBLE_EQ(power.lower, -35);
}

}  // namespace
}  // namespace zerin
