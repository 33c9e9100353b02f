// Bulk and scope mode in the window: a capture from START that ends by its test length, the
// analysis panel (Update Graph, shifts, the chart after a zoom, the whole run, a cancelled
// update), "Write to File", saving and loading through the file dialogs, a scope run's trace and
// the mode interlocks.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bulk/bulk_capture.h"
#include "bulk/bulk_file.h"
#include "gui/controls/time_select.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/status_bar_view.h"
#include "seams/pump.h"
#include "window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a CSV file, CR LF ends taken off.
std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(readBytes(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class WindowBulkTest : public testing::WindowTest {
 public:
  void SetUp() override {
    // Steady channels: channel c at -10 - c dBm.
    addRack(1, [](int, sim::MeterConfig& config) {
      for (int c = 0; c < 24; ++c)
        config.channelSignals[c] = {sim::SignalKind::Constant, -10.0 - c};
    });
    ASSERT_EQ(start(), StartupResult::Ready);
    named<QPushButton>(w(), "btnCheckAll")->click();
    current = this;
  }
  void TearDown() override {
    setMessagePump(nullptr);
    current = nullptr;
  }

  TfmZerin& w() { return *window; }
  sim::SimMeter& meter() { return bridge.meter(0); }
  fs::path file(const std::string& name) const {
    return fs::path(folder.path().toStdString()) / name;
  }
  // Where a capture writes: tempbulk.bin in the program's data folder.
  fs::path tempBulk() const { return paths().bulkFile(); }
  bool shown(QWidget* widget) { return widget->isVisibleTo(&w()); }
  bool setupShown() { return w().pcMain->isTabVisible(w().pcMain->indexOf(w().tbSetup)); }
  void pressStart() { w().imSTARTMouseDown(); }
  // START in the mode of `box` with a test length of `seconds`.
  void runFor(QCheckBox* box, int seconds) {
    if (!box->isChecked()) box->click();
    named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
    w().measurementSheet->testLength()->SetTotalSeconds(seconds);
    pressStart();
  }
  QCustomPlot* chart() { return control<QCustomPlot>("Chart1"); }
  GraphView& graph() { return *w().graphView; }
  bool timeScaleUsable() { return control<QGroupBox>("gbTimeScale")->isEnabled(); }
  int points(int channel) { return chart()->graph(channel)->data()->size(); }
  // The "Start Time" and "Interval" fields of the analysis panel.
  void setInterval(int h, int m, int s) {
    control<QSpinBox>("edIntH")->setValue(h);
    control<QSpinBox>("edIntM")->setValue(m);
    control<QSpinBox>("edIntS")->setValue(s);
  }
  void setWindow(int sh, int sm, int ss, int ih, int im, int is) {
    control<QSpinBox>("edStartH")->setValue(sh);
    control<QSpinBox>("edStartM")->setValue(sm);
    control<QSpinBox>("edStartS")->setValue(ss);
    setInterval(ih, im, is);
  }
  BulkWindow fields() {
    int v[6];
    const char* names[] = {"edStartH", "edStartM", "edStartS", "edIntH", "edIntM", "edIntS"};
    for (int k = 0; k < 6; ++k) v[k] = control<QSpinBox>(names[k])->value();
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  void click(const char* button) { control<QPushButton>(button)->click(); }
  bool shown(const char* name) { return shown(control<QWidget>(name)); }
  void sendMouse(QWidget* target, QEvent::Type type) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }

  static inline WindowBulkTest* current = nullptr;
};

TEST_F(WindowBulkTest, ACaptureFromStartEndsByItsTestLengthAndOpensThePanel) {
  // The progress bar follows the share of the test length that has passed.
  static std::vector<int> positions;
  static QProgressBar* bar;
  positions.clear();
  bar = control<QProgressBar>("pbarBulk");
  setMessagePump([] {
    if (current->shown(bar) && (positions.empty() || positions.back() != bar->value()))
      positions.push_back(bar->value());
  });
  runFor(named<QCheckBox>(w(), "cbBulkSampling"), 2);
  setMessagePump(nullptr);

  EXPECT_TRUE(shown("imSTART"));
  EXPECT_FALSE(shown("imSTOP"));
  EXPECT_TRUE(setupShown());
  EXPECT_FALSE(shown("pbarBulk"));
  EXPECT_TRUE(control<QLabel>("lblTimeleft")->text().isEmpty());
  EXPECT_EQ(meter().samplingSpeed(), 0);
  ASSERT_GE(positions.size(), 12u);
  // It only ever grows, up to the end of the capture; it never wraps. (The first block comes
  // after the pause of the speed command, well into the two seconds.)
  EXPECT_LT(positions.front(), positions.back());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GE(positions.back(), 90);
  EXPECT_LE(positions.back(), 100);

  // The bulk file: a header and one record per block, described by the panel.
  const std::string bytes = readBytes(tempBulk());
  ASSERT_EQ(bytes.size() % kBulkRecordBytes, 0u);
  const long long blocks = static_cast<long long>(bytes.size() / kBulkRecordBytes) - 1;
  EXPECT_GE(blocks, 15);
  const BulkHeader header = ReadHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(header.blockCount, blocks);
  EXPECT_EQ(header.hours * 3600 + header.minutes * 60 + header.seconds, 2);
  EXPECT_TRUE(shown("tbBulkAnalysis"));
  EXPECT_EQ(control<QLabel>("lbCount")->text().toStdString(), std::to_string(50 * blocks));
  EXPECT_EQ(control<QLabel>("lbltotalcount")->text().toStdString(),
            "Count : " + std::to_string(50 * blocks));
  EXPECT_EQ(control<QLabel>("lbltotalt")->text(), "Test Length : 0:0:2");
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 0, 0, 0, 2}));
  EXPECT_FALSE(w().bulksaved);
  EXPECT_FALSE(w().bulkSession.bulksaved);
  EXPECT_EQ(w().bulkSession.bulkFile, tempBulk().string());
  // The whole run is drawn at once, along a time axis titled in its unit.
  EXPECT_GT(points(0), 0);
  EXPECT_EQ(chart()->xAxis->label(), QStringLiteral("Time (seconds)"));
  EXPECT_NEAR(chart()->xAxis->range().upper, 2, 0.05);

  // The next START asks before the unsaved run is replaced; No leaves it as it is.
  prompts.answers = {MsgResult::No};
  pressStart();
  EXPECT_NE(askedTexts().back().find("The BulkFile has not been saved"), std::string::npos);
  EXPECT_EQ(readBytes(tempBulk()), bytes);
}

TEST_F(WindowBulkTest, StopEndsACaptureAfterThePassInProgress) {
  static struct {
    int pumps = 0;
    bool startEnabled = true;
    bool stopHonoured = true;
  } seen;
  seen = {};
  static QWidget* start;
  start = control<QWidget>("imSTART");
  setMessagePump([] {
    TfmZerin& w = current->w();
    if (++seen.pumps == 50) {
      seen.startEnabled = start->isEnabled();
      w.imSTOPMouseDown();
    } else if (seen.pumps == 5000) {
      seen.stopHonoured = false;
      w.StopFastCapture();
    }
  });
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  pressStart();
  setMessagePump(nullptr);
  EXPECT_TRUE(seen.stopHonoured);
  EXPECT_FALSE(seen.startEnabled) << "no second START while a capture runs";
  EXPECT_TRUE(control<QWidget>("imSTART")->isEnabled());
  EXPECT_TRUE(shown("imSTART"));
  EXPECT_FALSE(shown("imSTOP"));
  EXPECT_TRUE(shown("tbBulkAnalysis"));
  EXPECT_EQ(meter().samplingSpeed(), 0);
  const size_t records = readBytes(tempBulk()).size() / kBulkRecordBytes;
  ASSERT_GE(records, 2u);
  EXPECT_EQ(control<QLabel>("lbltotalcount")->text().toStdString(),
            "Count : " + std::to_string(50 * (records - 1)));
}

TEST_F(WindowBulkTest, UpdateGraphShiftsAndTheChartMoveTheWindow) {
  runFor(named<QCheckBox>(w(), "cbBulkSampling"), 2);
  setWindow(0, 0, 0, 0, 0, 1);
  click("Button1");
  // One second of a 500-scan run: every scan its own point, on every ticked channel.
  EXPECT_EQ(w().pcMain->currentWidget(), w().tbDataGraph);
  EXPECT_EQ(control<QLabel>("lblUnitT")->text(), "Seconds");
  EXPECT_TRUE(shown("lblRes"));
  const int first = points(0);
  EXPECT_GT(first, 400);
  EXPECT_EQ(points(5), first);
  EXPECT_NEAR(chart()->graph(5)->data()->at(10)->value, -15, 0.05);
  int all = 0;
  for (int c = 0; c < 24; ++c) all += points(c);
  EXPECT_EQ(control<QSpinBox>("edSamplingRate")->value(), all);
  EXPECT_EQ(all, 24 * first);
  EXPECT_EQ(control<QLabel>("lbltpoints")->text().toStdString(),
            "Sampled from " + std::to_string(first) + " points of data");
  EXPECT_EQ(control<QLabel>("lblFidelity")->text(), "100.000 %");
  EXPECT_EQ(chart()->xAxis->range().lower, 0);
  EXPECT_EQ(chart()->xAxis->range().upper, 1);
  EXPECT_TRUE(control<QPushButton>("Button1")->isEnabled());
  EXPECT_FALSE(shown("BulkProg"));
  EXPECT_FALSE(shown("bCancelJob"));

  click("bSRight");
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(chart()->xAxis->range().lower, 1);
  EXPECT_GT(points(0), 0);
  click("bSLeft");
  click("bSLeft");
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 0, 0, 0, 1})) << "never before the run's beginning";

  // A lower rate thins the points: "43 Hz" keeps every second one.
  control<QComboBox>("cbSamplingRate")->setCurrentIndex(10);
  EXPECT_EQ(w().upsamp, 10);
  click("Button1");
  EXPECT_NEAR(points(0), first / 2.0, 1);
  control<QComboBox>("cbSamplingRate")->setCurrentIndex(0);

  // A double click after a mouse zoom draws what the bottom axis shows (and nothing puts the
  // axis back to its range of before the zoom afterwards).
  setWindow(0, 0, 0, 0, 0, 2);
  click("Button1");
  w().show();
  QCoreApplication::processEvents();  // the chart gets its size
  QCustomPlot* chart = this->chart();
  const QRect plot = chart->axisRect()->rect();
  const QPoint from(static_cast<int>(chart->xAxis->coordToPixel(1.2)), plot.top() + 5);
  const QPoint to(static_cast<int>(chart->xAxis->coordToPixel(1.9)), plot.bottom() - 5);
  QTest::mousePress(chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(chart, to);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
  ASSERT_NEAR(chart->xAxis->range().lower, 1.2, 0.05);
  QTest::mouseDClick(chart, Qt::LeftButton, {}, plot.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(chart->xAxis->range().lower, 1);
  EXPECT_EQ(chart->xAxis->range().upper, 2);

  // A click on the test length: the whole run, drawn on "Update Graph".
  sendMouse(control<QLabel>("lbltotalt"), QEvent::MouseButtonRelease);
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 0, 0, 0, 2}));
}

TEST_F(WindowBulkTest, TheEnvelopeBandsEachPoint) {
  runFor(named<QCheckBox>(w(), "cbBulkSampling"), 2);
  EXPECT_FALSE(control<QCheckBox>("cbEnvelope")->isChecked());
  const int series = chart()->graphCount();
  click("Button1");
  EXPECT_EQ(chart()->graphCount(), series) << "no band unless asked for";
  control<QCheckBox>("cbEnvelope")->setChecked(true);
  click("Button1");
  // Two more lines per drawn channel, as many points as the channel's own line.
  EXPECT_EQ(chart()->graphCount(), series + 2 * 24);
  QCPGraph* upper = chart()->graph(series + 2 * 3 + 1);
  EXPECT_EQ(upper->data()->size(), points(3));
  EXPECT_NE(upper->channelFillGraph(), nullptr);
  EXPECT_NEAR(upper->data()->at(0)->value, -13, 0.05);
  // The series rebuilt by a mode box take the bands with them; the next update draws them.
  named<QCheckBox>(w(), "cbContSampling")->click();
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  control<QWidget>("tbBulkAnalysis")->show();
  click("Button1");
  EXPECT_EQ(chart()->graphCount(), series + 2 * 24);
}

TEST_F(WindowBulkTest, AnUpdateCanBeCancelledAndRefusesASecondJob) {
  runFor(named<QCheckBox>(w(), "cbBulkSampling"),
         8);  // more records than the update reads between two pumps
  setWindow(0, 0, 0, 0, 0, 8);
  click("Button1");
  const int whole = points(0);
  static struct {
    int calls = 0;
    bool buttonEnabled = true, startEnabled = true, progressShown = false, cancelShown = false;
  } seen;
  seen = {};
  static QWidget *update, *start, *progress;
  static QPushButton* cancel;
  update = control<QWidget>("Button1");
  start = control<QWidget>("imSTART");
  progress = control<QWidget>("BulkProg");
  cancel = control<QPushButton>("bCancelJob");
  setMessagePump([] {
    TfmZerin& w = current->w();
    if (seen.calls++ > 0) return;
    seen.buttonEnabled = update->isEnabled();
    seen.startEnabled = start->isEnabled();
    seen.progressShown = current->shown(progress);
    seen.cancelShown = current->shown(cancel);
    w.Button1Click();  // refused: a job is running
    w.bBulkToFileClick();
    cancel->click();
  });
  click("Button1");
  setMessagePump(nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.buttonEnabled);
  EXPECT_FALSE(seen.startEnabled);
  EXPECT_TRUE(seen.progressShown);
  EXPECT_TRUE(seen.cancelShown);
  EXPECT_GT(points(0), 0);
  EXPECT_LT(points(0), whole) << "drawing stopped after the record in progress";
  EXPECT_TRUE(control<QPushButton>("Button1")->isEnabled());
  EXPECT_TRUE(control<QWidget>("imSTART")->isEnabled());
  EXPECT_EQ(control<QProgressBar>("BulkProg")->value(), 0);
  EXPECT_FALSE(shown("BulkProg"));
}

TEST_F(WindowBulkTest, WriteToFileExportsTheWindowToTheCsvFile) {
  runFor(named<QCheckBox>(w(), "cbBulkSampling"), 2);
  // Without a CSV data file the export is refused and the Data File sheet shown.
  control<QRadioButton>("rbDoNotStore")->click();
  click("bBulkToFile");
  EXPECT_EQ(askedTexts().back(), "Please Select File Path First");
  EXPECT_EQ(w().pcSetup->currentWidget(), w().tbSetupDataFile);

  const fs::path csv = file("export.csv");
  prompts.files.push_back(csv.string());
  control<QRadioButton>("rbCSV")->click();
  ASSERT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), csv.string());
  named<QPushButton>(w(), "btnUncheckAll")->click();
  for (int g : {0, 2}) named<QListWidget>(w(), "lstChannel")->item(g)->setCheckState(Qt::Checked);
  control<QLineEdit>("edFileComment")->setText(QStringLiteral("run 7"));
  setWindow(0, 0, 0, 0, 0, 1);
  click("bBulkToFile");

  const auto lines = readLines(csv);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Vantrel Corp. CSV Data File,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("run 7,12:00:0", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Reference,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Time,Wavelength,CH1,CH3");
  // One row per scan of the records stamped within the first second: time, wavelength, CH1,
  // CH3.
  const std::string bulk = readBytes(tempBulk());
  const auto* records = reinterpret_cast<const uint8_t*>(bulk.data());
  const double t0 = ReadStamp(records + kBulkRecordBytes).seconds();
  size_t inWindow = 0;
  for (size_t at = kBulkRecordBytes; at < bulk.size(); at += kBulkRecordBytes)
    if (ReadStamp(records + at).seconds() < t0 + 1) ++inWindow;
  EXPECT_EQ(lines.size() - 4, 50 * inWindow);
  double values[2][4];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(std::sscanf(lines[4 + k].c_str(), "%lf,%lf,%lf,%lf", &values[k][0], &values[k][1],
                          &values[k][2], &values[k][3]),
              4)
        << lines[4 + k];
  }
  EXPECT_EQ(values[0][0], 0);
  EXPECT_GT(values[1][0], 0);
  EXPECT_LT(values[1][0], 0.01);
  EXPECT_NEAR(values[1][2], -10, 0.05);
  EXPECT_NEAR(values[1][3], -12, 0.05);
  EXPECT_FALSE(shown("BulkProg"));
}

TEST_F(WindowBulkTest, SaveAndLoadThroughTheFileDialogs) {
  runFor(named<QCheckBox>(w(), "cbBulkSampling"), 2);
  const std::string captured = readBytes(tempBulk());
  const fs::path saved = file("run.bin");
  prompts.files.push_back(saved.string());
  control<QToolButton>("bSaveBulk")->click();
  const FileDialog& dialog = prompts.dialogs.back();
  EXPECT_EQ(dialog.title, "Save Data File");
  EXPECT_EQ(dialog.defaultExtension, "BIN");
  EXPECT_EQ(dialog.filterIndex, 3);
  EXPECT_EQ(w().SaveDialog.defaultExtension, "BIN") << "kept until a data file kind is chosen";
  EXPECT_EQ(control<QLineEdit>("edSaveBulk")->text().toStdString(), saved.string());
  EXPECT_EQ(readBytes(saved), captured);
  EXPECT_TRUE(w().bulksaved);

  // A cancelled dialog changes nothing; a load brings back the saved run's description.
  setInterval(0, 5, 0);
  control<QLabel>("lbltotalcount")->clear();
  control<QWidget>("tbBulkAnalysis")->hide();
  control<QToolButton>("bLoadBulk")->click();
  EXPECT_EQ(prompts.dialogs.back().title, "Open BulkFile");
  EXPECT_TRUE(control<QLabel>("lbltotalcount")->text().isEmpty());
  prompts.files.push_back(saved.string());
  control<QToolButton>("bLoadBulk")->click();
  EXPECT_EQ(control<QLineEdit>("edLoadBulk")->text().toStdString(), saved.string());
  EXPECT_EQ(w().bulkSession.bulkFile, saved.string());
  EXPECT_EQ(fields(), (BulkWindow{0, 0, 0, 0, 0, 2}));
  const long long samples = 50 * static_cast<long long>(captured.size() / kBulkRecordBytes - 1);
  EXPECT_EQ(control<QLabel>("lbltotalcount")->text().toStdString(),
            "Count : " + std::to_string(samples));
  EXPECT_EQ(control<QLabel>("lbltotalt")->text(), "Test Length : 0:0:2");
  EXPECT_TRUE(shown("tbBulkAnalysis"));
  click("Button1");
  EXPECT_GT(points(0), 0);

  // A file that is not a bulk file is refused with a message.
  std::ofstream(file("other.bin")) << "not a bulk file";
  prompts.files.push_back(file("other.bin").string());
  control<QToolButton>("bLoadBulk")->click();
  EXPECT_NE(askedTexts().back().find("is not a bulk file"), std::string::npos);
  EXPECT_EQ(w().bulkSession.bulkFile, saved.string());
}

TEST_F(WindowBulkTest, AScopeRunTriggersOnASquareSignalAndDrawsTheTrace) {
  sim::Signal square;
  square.kind = sim::SignalKind::Square;
  square.highDbm = -5;
  square.lowDbm = -30;
  square.periodSeconds = 0.05;  // 25 scans at 500 scans a second
  meter().setSignal(2, square);
  named<QCheckBox>(w(), "cbScope")->click();
  control<QSpinBox>("TrigCH")->setValue(3);
  control<QDoubleSpinBox>("TrigTH")->setValue(-15);
  struct Case {
    bool mSec;
    double step;
  };
  for (const Case& c : {Case{false, 1 / 120.0}, Case{true, 1000 / 120.0}}) {
    SCOPED_TRACE(c.mSec);
    control<QRadioButton>(c.mSec ? "rbTSmSec" : "rbTSSec")->setChecked(true);
    static bool triggerPanelShown;
    static bool timeScaleEnabled;
    static QWidget* triggerPanel;
    triggerPanelShown = false;
    timeScaleEnabled = true;
    triggerPanel = control<QWidget>("TriggerSettings");
    setMessagePump([] {
      triggerPanelShown = current->shown(triggerPanel);
      timeScaleEnabled = current->timeScaleUsable();
    });
    runFor(named<QCheckBox>(w(), "cbScope"), 1);
    setMessagePump(nullptr);
    EXPECT_TRUE(triggerPanelShown);
    EXPECT_FALSE(timeScaleEnabled);
    EXPECT_FALSE(shown("TriggerSettings"));
    EXPECT_TRUE(timeScaleUsable());
    EXPECT_EQ(meter().samplingSpeed(), 0);

    // The last pass's trace: 51 scans from the rising edge, at X = 0 .. 50 / x.
    const auto data = chart()->graph(2)->data();
    ASSERT_EQ(data->size(), 51);
    EXPECT_DOUBLE_EQ(data->at(0)->key, 0);
    EXPECT_NEAR(data->at(1)->key, c.step, 1e-9);
    EXPECT_NEAR(data->at(0)->value, -5, 0.05);
    EXPECT_EQ(points(7), 51);
    EXPECT_FALSE(fs::exists(tempBulk())) << "nothing stored";
    EXPECT_EQ(control<QLabel>("lbTriggerState")->text(), "Triggered");
  }
}

// What the last trace found on the trigger channel: a steady level below a rising threshold has
// armed the trigger without firing it; one above it never arms it.
TEST_F(WindowBulkTest, TheTriggerPanelSaysWhetherTheTraceWasArmedOrTriggered) {
  named<QCheckBox>(w(), "cbScope")->click();
  control<QSpinBox>("TrigCH")->setValue(3);
  control<QDoubleSpinBox>("TrigTH")->setValue(-15);
  struct Case {
    double level;
    const char* state;
  };
  for (const Case& c : {Case{-30, "Armed"}, Case{-5, "Not armed"}}) {
    SCOPED_TRACE(c.level);
    meter().setSignal(2, {sim::SignalKind::Constant, c.level});
    runFor(named<QCheckBox>(w(), "cbScope"), 1);
    EXPECT_EQ(control<QLabel>("lbTriggerState")->text(), c.state);
  }
}

TEST_F(WindowBulkTest, TheBulkBoxAndItsInterlocks) {
  // Ticked with XLS selected: refused for the data file, which becomes "No Data File".
  prompts.files.push_back(file("book.xls").string());
  control<QRadioButton>("rbXLS")->click();
  ASSERT_TRUE(control<QRadioButton>("rbXLS")->isChecked());
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  // The message, then which workbook is dropped; every place that names the data file says
  // there is none.
  const std::string told = askedTexts().back();
  EXPECT_EQ(told.rfind(std::string(kBulkCsvOnlyText) + "\n", 0), 0u) << told;
  EXPECT_NE(told.find("book.xls"), std::string::npos) << told;
  EXPECT_TRUE(control<QRadioButton>("rbDoNotStore")->isChecked());
  EXPECT_TRUE(control<QLineEdit>("edFileName")->text().isEmpty());
  EXPECT_EQ(control<QLabel>("lbXLSFile")->text(), QStringLiteral("no file"));
  EXPECT_EQ(w().statusBar->DataFileText(), QStringLiteral("No data file"));
  EXPECT_FALSE(control<QGroupBox>("gbBulkFile")->isHidden());
  // ... and XLS cannot be selected while it is ticked.
  control<QRadioButton>("rbXLS")->click();
  EXPECT_FALSE(control<QRadioButton>("rbXLS")->isChecked());

  // It unticks scope mode as scope's own box would (dBm again, no time scale).
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  named<QCheckBox>(w(), "cbScope")->click();
  control<QRadioButton>("rbmW")->setChecked(true);
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  EXPECT_FALSE(named<QCheckBox>(w(), "cbScope")->isChecked());
  EXPECT_TRUE(control<QRadioButton>("rbdBm")->isChecked());
  EXPECT_TRUE(control<QGroupBox>("gbTimeScale")->isHidden());
  EXPECT_FALSE(named<QRadioButton>(w(), "rbAutoRange")->isHidden());
  EXPECT_FALSE(control<QCheckBox>("cbShowGraph")->isHidden());

  // Unticked: the panel and the BulkFile group leave, the bottom axis follows the data again.
  control<QWidget>("tbBulkAnalysis")->show();
  graph().setBottomAxisAutomatic(false);
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  EXPECT_TRUE(control<QWidget>("tbBulkAnalysis")->isHidden());
  EXPECT_TRUE(control<QGroupBox>("gbBulkFile")->isHidden());
  EXPECT_TRUE(graph().bottomAxisAutomatic());

  // During a run it cannot be ticked.
  w().measurementSheet->period()->SetTotalSeconds(1);
  pressStart();
  named<QCheckBox>(w(), "cbBulkSampling")->click();
  EXPECT_FALSE(named<QCheckBox>(w(), "cbBulkSampling")->isChecked());
  w().imSTOPMouseDown();

  // "Set Sampling Speed" sends the field's code to the first meter.
  named<QSpinBox>(w(), "edAVMode")->setValue(5);
  named<QPushButton>(w(), "btnSamplingSpeed")->click();
  EXPECT_EQ(meter().samplingSpeed(), 5);
  named<QSpinBox>(w(), "edAVMode")->setValue(0);
  named<QPushButton>(w(), "btnSamplingSpeed")->click();
  EXPECT_EQ(meter().samplingSpeed(), 0);
}

}  // namespace
}  // namespace zerin
