// Start-up of the main window: the whole sequence on two simulated meters, the fatal and
// non-fatal conditions of opening the rack, and a missing button picture.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "gui/controls/time_select.h"
#include "gui/fm_timer.h"
#include "gui/string_grid_model.h"
#include "gui/views/measurement_sheet.h"
#include "gui/window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

using testing::WindowTest;

TEST_F(WindowTest, StartsOnTwoMetersWithEveryPartInPlace) {
  addRack(2);
  ASSERT_EQ(start(), StartupResult::Ready);
  TfmZerin& w = *window;

  EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarsel v0.1.0.0"));
  EXPECT_EQ(control<QLabel>("lbVersion")->text(), QStringLiteral("0.1.0.0"));
  EXPECT_TRUE(control<QLabel>("lbVersion")->isHidden());
  EXPECT_TRUE(w.formCreated);
  EXPECT_EQ(w.rack.activeOPM, 1);
  EXPECT_EQ(w.rack.totalChannels, 48);

  // Channel list, statistics header, tables and series.
  ASSERT_EQ(named<QListWidget>(w, "lstChannel")->count(), 48);
  EXPECT_EQ(named<QListWidget>(w, "lstChannel")->item(0)->text(),
            QStringLiteral("Channel 1 [dev:0, ch:0]"));
  EXPECT_EQ(named<QListWidget>(w, "lstChannel")->item(47)->text(),
            QStringLiteral("Channel 48 [dev:1, ch:23]"));
  for (int g = 0; g < 48; ++g)
    EXPECT_EQ(named<QListWidget>(w, "lstChannel")->item(g)->checkState(), Qt::Checked);
  auto* stats = qobject_cast<TStringGridModel*>(control<QTableView>("gridStats")->model());
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->ColCount(), 49);
  EXPECT_EQ(stats->Cell(0, 0), QStringLiteral("time"));
  EXPECT_EQ(stats->Cell(0, 5), QStringLiteral("max"));
  EXPECT_EQ(stats->Cell(48, 0), QStringLiteral("48"));
  const QAbstractItemModel* data = control<QTableView>("dataGrid")->model();
  EXPECT_EQ(data->columnCount(), 49);
  EXPECT_EQ(data->rowCount(), 16);
  const QCustomPlot* chart = control<QCustomPlot>("Chart1");
  ASSERT_EQ(chart->graphCount(), 48);
  EXPECT_EQ(chart->graph(0)->name(), QStringLiteral("CH1"));
  EXPECT_EQ(chart->graph(0)->pen().width(), 2);
  EXPECT_EQ(chart->legend->itemCount(), 48);
  const QListWidget* lineGraph = control<QListWidget>("lbCfgGraph");
  ASSERT_EQ(lineGraph->count(), 48);
  EXPECT_EQ(lineGraph->item(47)->text(), QStringLiteral("CH48 - active"));

  // Time entry panels.
  ASSERT_NE(w.measurementSheet->period(), nullptr);
  ASSERT_NE(w.measurementSheet->testLength(), nullptr);
  EXPECT_EQ(w.measurementSheet->period()->parentWidget(), named<QFrame>(w, "Panel6"));
  EXPECT_EQ(w.measurementSheet->testLength()->parentWidget(), named<QFrame>(w, "Panel2"));
  EXPECT_EQ(w.measurementSheet->period()->GetTotalMilliseconds(), 500);
  EXPECT_EQ(w.measurementSheet->period()->findChild<QLabel*>(QStringLiteral("FLabel"))->text(),
            QStringLiteral("Acquisition Timer"));
  EXPECT_EQ(w.measurementSheet->testLength()->findChild<QLabel*>(QStringLiteral("FLabel"))->text(),
            QStringLiteral("Test Length"));

  // Pages, pictures, countdown window, date.
  EXPECT_EQ(w.pcMain->currentWidget(), w.tbSetup);
  EXPECT_EQ(w.pcSetup->currentWidget(), w.tbSetupInstruments);
  EXPECT_TRUE(control<QWidget>("imSTOP")->isHidden());
  EXPECT_FALSE(control<QWidget>("imSTART")->isHidden());
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(w.images[slot].size(), QSize(58, 36));
  EXPECT_TRUE(w.images[8].isNull());
  ASSERT_NE(w.dlgTimer, nullptr);
  EXPECT_EQ(w.dlgTimer->windowTitle(), QStringLiteral("Wait Measurement"));
  EXPECT_TRUE(w.dlgTimer->isHidden());
  EXPECT_FALSE(control<QLabel>("lbDate")->text().isEmpty());

  // The wavelengths of the meter opened last; autorange and remote mode on meter 0.
  EXPECT_EQ(named<QComboBox>(w, "lbWaveLength")->count(), 7);
  EXPECT_TRUE(bridge.meter(0).autoRange());
  EXPECT_TRUE(named<QCheckBox>(w, "cbRemote")->isChecked());
  EXPECT_TRUE(bridge.meter(0).remote());

  // The status memo: memory lines around the opening of both meters.
  const QStringList lines = memo();
  EXPECT_TRUE(lines.front().startsWith(QStringLiteral("memory.allocated:")));
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("memory.allocated:")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Serial Number: ZR001002")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Device String: Fenwa")));
  EXPECT_TRUE(lines.contains(QStringLiteral("USBopm[1]-LoadModuleParameters = 1")));
  EXPECT_TRUE(prompts.asked.empty());
}

// The names the later handlers bind to.
TEST_F(WindowTest, EveryNamedControlIsPlaced) {
  addRack(1);
  ASSERT_EQ(start(), StartupResult::Ready);
  constexpr const char* kNames[] = {"pcMain",
                                    "tbSetup",
                                    "tbDataGraph",
                                    "tbDataTable",
                                    "pcSetup",
                                    "tbSetupGraph",
                                    "btnSaveINI",
                                    "lstChannel",
                                    "btnCheckAll",
                                    "btnUncheckAll",
                                    "pmnuSelectCh",
                                    "CheckSelected1",
                                    "UncheckSelected1",
                                    "SelectAll1",
                                    "DeselectAll1",
                                    "Panel6",
                                    "Panel2",
                                    "cbSHowCOuntDown",
                                    "btnResetTimer",
                                    "cbContSampling",
                                    "cbBulkSampling",
                                    "cbScope",
                                    "cbStandardMode",
                                    "Button2",
                                    "btnResetSample",
                                    "cbTestLen",
                                    "cbGraphAbs",
                                    "cbGraphRel",
                                    "btnShowReferences",
                                    "lbWaveLength",
                                    "rbAutoRange",
                                    "RadioButton3",
                                    "RadioButton10",
                                    "edAVMode",
                                    "btnSamplingSpeed",
                                    "cbRemote",
                                    "cbSuppressUnused",
                                    "cbTemp",
                                    "cbShowGraph",
                                    "edNPoints",
                                    "cbGraphScroll",
                                    "cbXAxisAuto",
                                    "cbXMinorGrid",
                                    "edYMaxAbs",
                                    "edYMinAbs",
                                    "cbYminorGrid",
                                    "edYMaxRel",
                                    "edYMinRel",
                                    "cbYMinorGridRel",
                                    "lbCfgGraph",
                                    "btnChangeColor",
                                    "btnChangeTitle",
                                    "gbTimeScale",
                                    "edRpS",
                                    "rbTSSec",
                                    "rbTSmSec",
                                    "edFileName",
                                    "btnSaveFileDir",
                                    "rbCSV",
                                    "rbXLS",
                                    "rbDoNotStore",
                                    "cbCSVAppend",
                                    "pnXLSFormat",
                                    "edStartRow",
                                    "edStartCol",
                                    "cbAppend",
                                    "edFileComment",
                                    "gbBulkFile",
                                    "edSaveBulk",
                                    "bSaveBulk",
                                    "edLoadBulk",
                                    "bLoadBulk",
                                    "cbBackLight",
                                    "rbCelcius",
                                    "rbFahrenheit",
                                    "mStatus",
                                    "btnSysInfo",
                                    "Chart1",
                                    "lbXLSFile",
                                    "lbDate",
                                    "lbCount",
                                    "lbWave",
                                    "lblTimeleft",
                                    "gridStats",
                                    "dataGrid",
                                    "TriggerSettings",
                                    "TrigCH",
                                    "TrigTH",
                                    "TrigRise",
                                    "TrigFall",
                                    "rbdBm",
                                    "rbmW",
                                    "cbTriggerEN",
                                    "tbBulkAnalysis",
                                    "lbltotalcount",
                                    "lbltotalt",
                                    "edStartH",
                                    "edStartM",
                                    "edStartS",
                                    "edIntH",
                                    "edIntM",
                                    "edIntS",
                                    "Button1",
                                    "bSLeft",
                                    "bSRight",
                                    "cbSamplingRate",
                                    "edSamplingRate",
                                    "lblUnitT",
                                    "lblRes",
                                    "lbltpoints",
                                    "lblFidelity",
                                    "BulkProg",
                                    "bCancelJob",
                                    "bBulkToFile",
                                    "pnlButtons",
                                    "imREF",
                                    "imSTART",
                                    "imSTOP",
                                    "pbarBulk",
                                    "imgVantrel",
                                    "lbVersion",
                                    "timerAcq",
                                    "timerCountDown",
                                    "ts",
                                    "tsm",
                                    "dlgTimer"};
  for (const char* name : kNames)
    EXPECT_NE(window->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  // Hidden until later work shows them.
  for (QWidget* hidden : {control<QWidget>("TriggerSettings"), control<QWidget>("tbBulkAnalysis"),
                          control<QWidget>("pbarBulk"),
                          static_cast<QWidget*>(named<QCheckBox>(*window, "cbStandardMode")),
                          control<QWidget>("gbVertRel"),
                          static_cast<QWidget*>(named<QPushButton>(*window, "btnShowReferences"))})
    EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
  EXPECT_EQ(control<QComboBox>("cbSamplingRate")->count(), 20);
  EXPECT_EQ(control<QSpinBox>("edSamplingRate")->value(), 1);
}

struct OpenCase {
  const char* name;
  // Changes the second meter of a two-meter rack (or, with `alone`, the only meter).
  void (*change)(sim::MeterConfig&);
  bool alone;
  StartupResult result;
  std::vector<std::pair<MsgKind, std::string>> messages;
  int entries;  // of the channel list when the window opens
};

const OpenCase kOpenCases[] = {
    {"unsupported description is skipped",
     [](sim::MeterConfig& c) { c.description = "Elmar "; },
     false,
     StartupResult::Ready,
     {{MsgKind::Information, "Selected Device is not supported: Elmar "}},
     24},
    {"description differing in case is refused",
     [](sim::MeterConfig& c) { c.description = "fenwa"; },
     false,
     StartupResult::Ready,
     {{MsgKind::Information, "Selected Device is not supported: fenwa"}},
     24},
    {"wrong module id ends the program",
     [](sim::MeterConfig& c) { c.moduleId = 99; },
     false,
     StartupResult::Ended,
     {{MsgKind::Information, "Connected module id 99 - not an Elmar !!"}},
     0},
    {"failed handshake ends the program",
     [](sim::MeterConfig&) {},
     true,
     StartupResult::Ended,
     {{MsgKind::Information, "Initializing Elmar [0] device:0 - status:-4"},
      {MsgKind::Error, "NO valid module selected"}},
     0},
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class WindowOpenTest : public WindowTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WindowOpenTest, ReportsAndGoesOnOrEnds) {
  const OpenCase& c = GetParam();
  addRack(c.alone ? 1 : 2, [&](int i, sim::MeterConfig& config) {
    if (c.alone || i == 1) c.change(config);
  });
  // The handshake case: the meter answers the echo with the wrong byte.
  if (c.alone) bridge.meter(0).faults.wrongHandshake = true;

  EXPECT_EQ(start(), c.result);
  ASSERT_EQ(prompts.asked.size(), c.messages.size()) << ::testing::PrintToString(askedTexts());
  for (size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(prompts.asked[i].kind, c.messages[i].first);
    EXPECT_EQ(prompts.asked[i].text, c.messages[i].second);
  }
  if (c.result == StartupResult::Ready) {
    EXPECT_EQ(named<QListWidget>(*window, "lstChannel")->count(), c.entries);
    EXPECT_EQ(control<QTableView>("gridStats")->model()->columnCount(), c.entries + 1);
    EXPECT_EQ(control<QCustomPlot>("Chart1")->graphCount(), c.entries);
    EXPECT_NE(window->measurementSheet->period(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Rack, WindowOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(WindowTest, NoDeviceSelectedEndsTheProgram) {
  // No device attached: the dialog is shown (here answered with OK on an empty list).
  EXPECT_EQ(start(), StartupResult::Ended);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, MsgKind::Error);
  // The message, then the ways to a meter: attach one, check who may open it, or simulate.
  const std::string& text = prompts.asked[0].text;
  EXPECT_EQ(text.rfind("NO valid module selected\n", 0), 0u) << text;
  for (const char* way : {"USB bridge", "zerin-probe --diagnose", "--simulate"})
    EXPECT_NE(text.find(way), std::string::npos) << way;
}

TEST_F(WindowTest, OneDeviceIsTakenWithoutAskingTheOperator) {
  addRack(1);
  StartupOptions options;
  options.paths = paths();
  bool asked = false;
  options.answerSelection = [&](TfrmSelectUSBMultiple&) { asked = true; };
  window = std::make_unique<TfmZerin>(options);
  ASSERT_EQ(window->FormCreate(), StartupResult::Ready);
  EXPECT_FALSE(asked);
  EXPECT_EQ(named<QListWidget>(*window, "lstChannel")->count(), 24);
}

// The pictures are part of the program: the window starts from a folder that holds none, and a
// picture file that cannot be read is refused without touching the picture in use.
TEST_F(WindowTest, ButtonPicturesComeWithTheProgram) {
  addRack(1);
  ASSERT_EQ(start(), StartupResult::Ready);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_FALSE(QDir(folder.path()).exists(QStringLiteral("images")));
  for (int slot = 0; slot < 8; ++slot) EXPECT_FALSE(window->images[slot].isNull()) << slot;
  struct Case {
    const char* name;
    bool present;  // there, but not a picture
  };
  for (const Case& c : {Case{"missing.bmp", false}, Case{"broken.bmp", true}}) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QLatin1String(c.name));
    if (c.present) {
      QFile broken(path);
      ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
      broken.write("BM not really a bitmap");
    }
    const qint64 before = window->images[3].cacheKey();
    EXPECT_FALSE(window->LoadButtonImage(3, path));
    EXPECT_EQ(window->images[3].cacheKey(), before);
  }
}

}  // namespace
}  // namespace zerin
