// The settings file in the window: the defaults without a file, a saved setup that comes back,
// the questions about the data file the settings name, and the folder question.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/controls/time_select.h"
#include "gui/data_file_fixture.h"
#include "gui/views/graph_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/series_palette.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {

using zerin::testing::named;
namespace {

namespace fs = std::filesystem;

using testing::DataFileTest;
using testing::readBytes;
using testing::readCsv;
using testing::writeBytes;

// The questions name the file they are about.
std::string Exists(const fs::path& f) { return "Data file exists, append?\n" + f.string(); }
std::string NotAppending(const fs::path& f) {
  return "File logging is set to NOT append. Create a new file? (Clicking \"No\" will overwrite "
         "the currently selected file)\n" +
         f.string();
}

TEST_F(DataFileTest, WithoutASettingsFileEveryControlTakesItsDefault) {
  addRack(1);  // two meters in all
  startWindow();
  TfmZerin& x = w();
  const fs::path settings = paths().settingsFile;
  EXPECT_TRUE(fs::is_directory(settings.parent_path())) << "the folder is made";
  EXPECT_FALSE(fs::exists(settings)) << "reading creates no file";
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(control<QSpinBox>("edNPoints")->value(), 200);
  EXPECT_TRUE(control<QCheckBox>("cbGraphScroll")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("cbShowGraph")->isChecked());
  EXPECT_EQ(control<QDoubleSpinBox>("edYMaxAbs")->value(), 3);
  EXPECT_EQ(control<QDoubleSpinBox>("edYMinAbs")->value(), -45);
  EXPECT_EQ(control<QDoubleSpinBox>("edYMaxRel")->value(), 1);
  EXPECT_EQ(control<QDoubleSpinBox>("edYMinRel")->value(), -1);
  EXPECT_EQ(x.graphView->ranges().AYMax, 3);
  EXPECT_EQ(x.graphView->ranges().AYmin, -45);
  EXPECT_EQ(x.graphView->ranges().RYmax, 1);
  EXPECT_EQ(x.graphView->ranges().RYmin, -1);
  EXPECT_EQ(x.graphView->ranges().AYLMax, 3);
  EXPECT_EQ(x.graphView->ranges().RYLmax, 2);
  EXPECT_EQ(control<QSpinBox>("edRpS")->value(), 120);
  EXPECT_TRUE(named<QRadioButton>(x, "cbGraphAbs")->isChecked());
  EXPECT_TRUE(named<QCheckBox>(x, "cbSHowCOuntDown")->isChecked());
  EXPECT_TRUE(named<QCheckBox>(x, "cbTemp")->isChecked());
  for (int g = 0; g < x.rack.totalChannels; ++g) EXPECT_TRUE(x.rack.record(g)->active) << g;
  EXPECT_EQ(x.measurementSheet->period()->GetTotalMilliseconds(), 100)
      << "set by the fixture after start-up";
  EXPECT_EQ(x.measurementSheet->testLength()->GetTotalMilliseconds(), 0);
  EXPECT_EQ(x.SaveDialog.initialPath, "data");
  EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), file("data").string());
  EXPECT_TRUE(control<QRadioButton>("rbDoNotStore")->isChecked());
  EXPECT_FALSE(control<QPushButton>("btnSaveFileDir")->isEnabled());
  const QCustomPlot* chart = control<QCustomPlot>("Chart1");
  ASSERT_EQ(chart->graphCount(), 48);
  for (int i : {0, 47}) {
    // No colours in the settings: each series takes the palette's colour.
    EXPECT_EQ(chart->graph(i)->pen().color(), seriesPaletteColour(i)) << i;
    EXPECT_EQ(chart->graph(i)->pen().width(), 2);
  }
}

TEST_F(DataFileTest, ASavedSetupComesBackAtTheNextStart) {
  startWindow();
  const fs::path csv = file("kept.csv");
  choose("rbCSV", csv);
  testing::writeBytes(csv, "Vantrel Corp. CSV Data File,d,t\r\n");  // a file of earlier runs
  control<QSpinBox>("edNPoints")->setValue(350);
  control<QCheckBox>("cbGraphScroll")->setChecked(false);
  named<QRadioButton>(w(), "cbGraphRel")->setChecked(true);
  named<QCheckBox>(w(), "cbSHowCOuntDown")->setChecked(false);
  named<QCheckBox>(w(), "cbTemp")->setChecked(false);
  control<QSpinBox>("edRpS")->setValue(77);
  GraphRanges remembered = w().graphView->ranges();
  remembered.RYLmin = -0.25;  // the remembered mW pair, not shown
  w().graphView->setRanges(remembered);
  // Typed: what the field shows is what is saved.
  control<QDoubleSpinBox>("edYMaxAbs")->setValue(5.5);
  w().measurementSheet->period()->SetTotalSeconds(3723);  // 1 h 2 min 3 s
  w().measurementSheet->period()->SetMilliSeconds(250);
  w().measurementSheet->testLength()->SetTotalSeconds(90);
  named<QListWidget>(w(), "lstChannel")->item(2)->setCheckState(Qt::Unchecked);
  control<QCustomPlot>("Chart1")->graph(1)->setPen(QPen(QColor(1, 200, 30), 2));
  w().btnSaveINI->click();
  ASSERT_TRUE(fs::exists(paths().settingsFile));
  window.reset();

  prompts.answers = {MsgResult::Yes};  // the file exists: append
  ASSERT_EQ(start(), StartupResult::Ready);
  TfmZerin& x = w();
  EXPECT_EQ(askedTexts(), std::vector<std::string>{Exists(csv)});
  EXPECT_EQ(control<QSpinBox>("edNPoints")->value(), 350);
  EXPECT_FALSE(control<QCheckBox>("cbGraphScroll")->isChecked());
  EXPECT_TRUE(named<QRadioButton>(x, "cbGraphRel")->isChecked());
  EXPECT_FALSE(named<QCheckBox>(x, "cbSHowCOuntDown")->isChecked());
  EXPECT_FALSE(named<QCheckBox>(x, "cbTemp")->isChecked());
  EXPECT_EQ(control<QSpinBox>("edRpS")->value(), 77);
  EXPECT_EQ(x.graphView->ranges().AYMax, 5.5);
  EXPECT_EQ(control<QDoubleSpinBox>("edYMaxAbs")->value(), 5.5);
  EXPECT_EQ(x.graphView->ranges().RYLmin, -0.25);
  EXPECT_EQ(x.measurementSheet->period()->Hours(), 1);
  EXPECT_EQ(x.measurementSheet->period()->Minutes(), 2);
  EXPECT_EQ(x.measurementSheet->period()->Seconds(), 3);
  EXPECT_EQ(x.measurementSheet->period()->MilliSeconds(), 250);
  EXPECT_EQ(x.measurementSheet->testLength()->TotalSeconds(), 90);
  EXPECT_FALSE(x.rack.record(2)->active);
  EXPECT_EQ(named<QListWidget>(x, "lstChannel")->item(2)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(x.rack.record(3)->active);
  EXPECT_EQ(control<QCustomPlot>("Chart1")->graph(1)->pen().color(), QColor(1, 200, 30));
  // A saved colour wins over the palette; the palette's own colours are saved as they are.
  EXPECT_EQ(control<QCustomPlot>("Chart1")->graph(0)->pen().color(), seriesPaletteColour(0));
  EXPECT_TRUE(control<QRadioButton>("rbCSV")->isChecked());
  EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), csv.string());
  EXPECT_TRUE(control<QCheckBox>("cbCSVAppend")->isChecked());
}

// The CSV file named in the settings exists and does not append: the two questions.
TEST_F(DataFileTest, AnExistingCsvFileIsContinuedRestartedOrReplaced) {
  const fs::path csv = file("old.csv");
  const fs::path other = file("other.csv");
  const std::string old = "Vantrel Corp. CSV Data File,1/1/26,12:00:00 PM\r\nkept\r\n";
  struct Case {
    std::vector<MsgResult> answers;
    std::vector<std::string> asked;
    bool appending;
    bool restartedAtLoad;  // never: a No is remembered until a run writes
    fs::path dataFile;
  } cases[] = {
      {{MsgResult::Yes}, {Exists(csv)}, true, false, csv},
      {{MsgResult::No, MsgResult::No}, {Exists(csv), NotAppending(csv)}, false, false, csv},
      {{MsgResult::No, MsgResult::Yes}, {Exists(csv), NotAppending(csv)}, false, false, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataFile.string() + (c.appending ? " appending" : ""));
    fs::remove(other);
    writeBytes(csv, old);
    settingsWithDataFile(csv, "CSV");
    prompts.asked.clear();
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    prompts.files = {other.string()};
    startWindow();
    EXPECT_EQ(askedTexts(), c.asked);
    EXPECT_TRUE(control<QRadioButton>("rbCSV")->isChecked());
    EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), c.dataFile.string());
    EXPECT_EQ(control<QLabel>("lbXLSFile")->text().toStdString(), c.dataFile.string());
    EXPECT_EQ(control<QCheckBox>("cbCSVAppend")->isChecked(), c.appending);
    EXPECT_EQ(w().run->append, c.appending);
    const auto rows = readCsv(csv);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size(), c.restartedAtLoad ? 1u : 2u);
    if (c.dataFile == other) {
      EXPECT_FALSE(fs::exists(other)) << "made when a run writes into it, not when chosen";
    }

    // The first run: the titles go in only when the file does not append.
    tick({0, 1});
    pressStart();
    pressStop();
    const auto after = readCsv(c.dataFile);
    bool titles = false;
    for (const auto& r : after) titles = titles || r.front() == "Date";
    EXPECT_EQ(titles, !c.appending);
    EXPECT_EQ(after.front().front(), "Vantrel Corp. CSV Data File");
    if (c.appending) {
      EXPECT_EQ(after[1], std::vector<std::string>{"kept"}) << "continued";
    }
    EXPECT_EQ(after.back().size(), 4u + 2u) << "a sample record";
    window.reset();
  }
}

// The same for a workbook: Yes continues below the last used row, No (twice) overwrites it
// with a fresh workbook, No then Yes writes a fresh one under a new name.
TEST_F(DataFileTest, AnExistingWorkbookIsContinuedOverwrittenOrReplaced) {
  const fs::path xls = file("old.xls");
  const fs::path other = file("other.xls");
  Workbook old;
  old.setText(0, 0, "earlier");
  old.setNumber(6, 9, 1.5);
  struct Case {
    std::vector<MsgResult> answers;
    std::vector<std::string> asked;
    bool appending;
    int startRow;
    bool overwritten;
    fs::path dataFile;
  } cases[] = {
      {{MsgResult::Yes}, {Exists(xls)}, true, 10, false, xls},
      {{MsgResult::No, MsgResult::No}, {Exists(xls), NotAppending(xls)}, false, 3, true, xls},
      {{MsgResult::No, MsgResult::Yes}, {Exists(xls), NotAppending(xls)}, false, 3, false, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataFile.string() + (c.appending ? " appending" : ""));
    fs::remove(other);
    SaveWorkbookFile(old, xls.string());
    const std::string before = readBytes(xls);
    settingsWithDataFile(xls, "XLS");
    prompts.asked.clear();
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    prompts.files = {other.string()};
    startWindow();
    EXPECT_EQ(askedTexts(), c.asked);
    EXPECT_TRUE(control<QRadioButton>("rbXLS")->isChecked());
    EXPECT_TRUE(control<QFrame>("pnXLSFormat")->isVisibleTo(&w()));
    EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), c.dataFile.string());
    EXPECT_EQ(control<QCheckBox>("cbAppend")->isChecked(), c.appending);
    EXPECT_EQ(w().run->append, c.appending);
    EXPECT_EQ(control<QSpinBox>("edStartRow")->value(), c.startRow);
    EXPECT_EQ(w().startRow, c.startRow);
    EXPECT_EQ(readBytes(xls), before) << "left as it was until a run writes";
    if (c.overwritten) {
      EXPECT_TRUE(w().fileCreated);
      tick({0});
      pressStart();
      pressStop();
      const Workbook fresh = LoadWorkbookFile(xls.string());
      EXPECT_EQ(fresh.cell(0, 0)->text, kWorkbookBanner);
      EXPECT_EQ(fresh.cell(2, 1)->text, "old.xls");
      EXPECT_EQ(fresh.cell(1, 4)->text, "Date") << "the run's block";
    }
    if (c.dataFile == other) {
      EXPECT_FALSE(fs::exists(other)) << "made when a run writes into it, not when chosen";
    }
    window.reset();
  }
}

TEST_F(DataFileTest, AWorkbookNamedInTheSettingsIsCreatedWhenMissing) {
  const fs::path xls = file("new.xls");
  settingsWithDataFile(xls, "XLS");
  startWindow();
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(w().fileCreated);
  const Workbook made = LoadWorkbookFile(xls.string());
  EXPECT_EQ(made.cell(0, 0)->text, kWorkbookBanner);
  EXPECT_EQ(made.cell(2, 1)->text, "new.xls");
  EXPECT_EQ(made.lastRow(), 1);
}

TEST_F(DataFileTest, AMissingFolderIsOfferedAndARefusalEndsTheLoad) {
  const fs::path csv = file("sub/deeper/run.csv");
  const std::string question =
      "Directory " + file("sub/deeper/").string() + " does not exist. Create ?";
  for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
    settingsWithDataFile(csv, "CSV");
    prompts.asked.clear();
    prompts.answers = {answer};
    startWindow();
    EXPECT_EQ(askedTexts(), std::vector<std::string>{question}) << "no other question follows";
    EXPECT_TRUE(control<QRadioButton>("rbCSV")->isChecked());
    EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), csv.string());
    EXPECT_EQ(fs::is_directory(file("sub/deeper")), answer == MsgResult::Yes);
    if (answer == MsgResult::Yes) {
      EXPECT_TRUE(w().fileCreated);
      EXPECT_EQ(readCsv(csv).at(0).at(0), "Vantrel Corp. CSV Data File");
    } else {
      EXPECT_FALSE(fs::exists(csv));
    }
    window.reset();
  }
}

// Settings kept where earlier versions kept them (INI/ElmarApp.ini below the start folder) are
// copied to the new place once, the operator told; from then on the new file is the one read
// and saved, and the old one is left as it was.
TEST_F(DataFileTest, SettingsInTheOldPlaceAreCopiedOnceAndTheOperatorTold) {
  const std::string oldText = "[Graph]\nNPoints=321\n; a comment of the operator's\n";
  fs::create_directories(file("INI"));
  writeBytes(file("INI/ElmarApp.ini"), oldText);
  const std::string settings = paths().settingsFile;

  startWindow();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, MsgKind::Information);
  for (const std::string& name : {file("INI/ElmarApp.ini").string(), settings})
    EXPECT_NE(prompts.asked[0].text.find(name), std::string::npos) << prompts.asked[0].text;
  EXPECT_EQ(control<QSpinBox>("edNPoints")->value(), 321);
  EXPECT_EQ(readBytes(settings), oldText);
  control<QSpinBox>("edNPoints")->setValue(222);
  w().btnSaveINI->click();
  EXPECT_NE(readBytes(settings).find("NPoints=222"), std::string::npos);
  EXPECT_NE(readBytes(settings).find("; a comment"), std::string::npos);
  EXPECT_EQ(readBytes(file("INI/ElmarApp.ini")), oldText);
  window.reset();

  // The next start reads the new file; the old one, now different, is passed over with a line
  // in the status memo, not a question.
  prompts.asked.clear();
  startWindow();
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(control<QSpinBox>("edNPoints")->value(), 222);
  EXPECT_TRUE(memo().join(QLatin1Char('\n')).contains(QStringLiteral("is not read")));
}

}  // namespace
}  // namespace zerin
