// The "Data File" sheet and the data file of live runs: the kinds and the save dialog, the
// append boxes, runs refused without a file, CSV and XLS files of short runs read back, and
// files that cannot be written while a run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <cerrno>

#include "gui/controls/time_select.h"
#include "gui/data_file_fixture.h"
#include "gui/views/measurement_sheet.h"
#include "rack/run_journal_feed.h"
#include "seams/pump.h"
#include "storage/file_io.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"
#include "storage/write_fault.h"

namespace zerin {

using zerin::testing::named;
namespace {

namespace fs = std::filesystem;

using testing::DataFileTest;
using testing::FileSizeLimit;
using testing::readBytes;
using testing::readCsv;
using testing::WithoutFileOverride;

constexpr const char* kTitle = "Vantrel Corp. CSV Data File";
constexpr const char* kFilter =
    "Excel Files (*.XLS)|*.xls|CSV File (*.CSV)|*.csv|BIN File (*.BIN)|*.bin";

std::string text(const Workbook& w, int col, int row) {
  const auto c = w.cell(col, row);
  return c && c->kind == CellKind::Text ? c->text : "<none>";
}
double number(const Workbook& w, int col, int row) {
  const auto c = w.cell(col, row);
  return c && c->kind == CellKind::Number ? c->number : -999;
}

// Rows of a CSV file that are samples: after the column titles, not reference records.
std::vector<std::vector<std::string>> sampleRows(
    const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::vector<std::string>> samples;
  bool afterTitles = false;
  for (const auto& r : rows) {
    if (r[0] == "Date" || (r.size() > 1 && r[1] == "Date")) {
      afterTitles = true;
    } else if (afterTitles && r.size() > 1 && r[1] != "Reference") {
      samples.push_back(r);
    }
  }
  return samples;
}

TEST_F(DataFileTest, TheKindsOpenTheSaveDialogAndShowTheirControls) {
  startWindow();
  choose("rbCSV", {});
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  const FileDialog& d = prompts.dialogs.back();
  EXPECT_EQ(d.title, "Save Data File");
  EXPECT_EQ(d.filter, kFilter);
  EXPECT_EQ(d.defaultExtension, "CSV");
  EXPECT_EQ(d.filterIndex, 2);
  EXPECT_TRUE(control<QRadioButton>("rbCSV")->isChecked()) << "a cancelled dialog leaves the kind";
  EXPECT_TRUE(control<QLineEdit>("edFileName")->text().isEmpty());
  EXPECT_EQ(control<QLabel>("lbXLSFile")->text(), "no file");
  EXPECT_TRUE(control<QCheckBox>("cbCSVAppend")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QFrame>("pnXLSFormat")->isVisibleTo(&w()));
  EXPECT_TRUE(control<QPushButton>("btnSaveFileDir")->isEnabled());

  choose("rbXLS", file("a.xls"));
  EXPECT_EQ(prompts.dialogs.back().defaultExtension, "XLS");
  EXPECT_EQ(prompts.dialogs.back().filterIndex, 1);
  EXPECT_TRUE(control<QFrame>("pnXLSFormat")->isVisibleTo(&w()));
  EXPECT_FALSE(control<QCheckBox>("cbCSVAppend")->isVisibleTo(&w()));
  EXPECT_EQ(control<QLabel>("lbXLSFile")->text(), "a.xls");
  EXPECT_EQ(w().SaveDialog.initialPath, file("a.xls").string());
  EXPECT_FALSE(fs::exists(file("a.xls"))) << "nothing is written before a run writes";

  control<QRadioButton>("rbDoNotStore")->click();
  EXPECT_TRUE(control<QLineEdit>("edFileName")->text().isEmpty());
  EXPECT_EQ(control<QLabel>("lbXLSFile")->text(), "no file");
  EXPECT_FALSE(control<QPushButton>("btnSaveFileDir")->isEnabled());
  EXPECT_FALSE(control<QFrame>("pnXLSFormat")->isVisibleTo(&w()));

  named<QCheckBox>(w(), "cbBulkSampling")->setChecked(true);
  const size_t dialogs = prompts.dialogs.size();
  control<QRadioButton>("rbXLS")->click();
  EXPECT_EQ(askedTexts().back(), "Bulk Mode Only Compatible With CSV File Type");
  EXPECT_TRUE(control<QRadioButton>("rbDoNotStore")->isChecked());
  EXPECT_TRUE(control<QLineEdit>("edFileName")->text().isEmpty());
  EXPECT_EQ(prompts.dialogs.size(), dialogs) << "no dialog";
}

// A long path (longer than the 128 characters of the field) is kept whole: a cut name would
// send the data to another file.
TEST_F(DataFileTest, ALongFileNameIsKeptWhole) {
  startWindow();
  tick({0});
  const fs::path deep = file(std::string(60, 'a') + "/" + std::string(60, 'b') + "/run.csv");
  fs::create_directories(deep.parent_path());
  ASSERT_GT(deep.string().size(), 128u);
  choose("rbCSV", deep);
  EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), deep.string());
  pressStart();
  pressStop();
  EXPECT_EQ(sampleRows(readCsv(deep)).size(), 1u);
}

TEST_F(DataFileTest, TheCsvAppendBoxWarnsBeforeOverwriting) {
  startWindow();
  const fs::path csv = file("run.csv");
  choose("rbCSV", csv);
  QCheckBox* append = control<QCheckBox>("cbCSVAppend");
  testing::writeBytes(csv, std::string(kTitle) + ",d,t\r\nkept\r\n");
  append->setChecked(true);
  EXPECT_TRUE(w().csvAppend);

  prompts.answers = {MsgResult::Abort};
  append->setChecked(false);
  EXPECT_EQ(askedTexts().back(), "This will overwrite the file!\n" + csv.string());
  EXPECT_EQ(prompts.asked.back().buttons, MsgButtons::OkAbort);
  EXPECT_TRUE(append->isChecked()) << "ticked again";
  EXPECT_TRUE(w().csvAppend);
  EXPECT_EQ(readCsv(csv).size(), 2u) << "untouched";

  prompts.answers = {MsgResult::Ok};
  append->setChecked(false);
  EXPECT_FALSE(w().csvAppend);
  EXPECT_EQ(readCsv(csv).size(), 2u) << "nothing is lost before a run writes";
  tick({0});
  pressStart();
  pressStop();
  const auto rows = readCsv(csv);
  EXPECT_EQ(rows.front().front(), "Vantrel Corp. CSV Data File");
  for (const auto& r : rows) EXPECT_NE(r.front(), "kept") << "restarted by the run";
}

// The XLS "Append" box empties nothing: unticked, the workbook is started afresh only when a run
// writes into it, and only after the question that names it; an existing file chosen with the
// box ticked is continued below its rows.
TEST_F(DataFileTest, TheXlsAppendBoxEmptiesNothingUntilARunAsks) {
  startWindow();
  const fs::path xls = file("run.xls");
  choose("rbXLS", xls);
  QCheckBox* append = control<QCheckBox>("cbAppend");
  QSpinBox* startRow = control<QSpinBox>("edStartRow");
  tick({0});
  pressStart();
  pressStop();
  const std::string written = readBytes(xls);
  ASSERT_EQ(LoadWorkbookFile(xls.string()).lastRow(), 6);
  append->setChecked(true);
  EXPECT_EQ(startRow->value(), 3) << "samples taken: the block they began in";
  named<QPushButton>(w(), "btnResetSample")->click();
  const size_t asked = prompts.asked.size();
  append->setChecked(false);
  EXPECT_EQ(readBytes(xls), written) << "not emptied by the box";
  EXPECT_EQ(prompts.asked.size(), asked) << "nothing to ask yet";
  EXPECT_EQ(startRow->value(), 3);

  // START asks, naming the file; anything but Yes keeps it and starts nothing.
  for (const MsgResult answer : {MsgResult::No, MsgResult::Dismissed}) {
    prompts.answers = {answer};
    pressStart();
    EXPECT_NE(askedTexts().back().find(xls.string()), std::string::npos) << askedTexts().back();
    EXPECT_FALSE(w().run->going());
    EXPECT_EQ(readBytes(xls), written);
  }
  prompts.answers = {MsgResult::Yes};
  pressStart();
  pressStop();
  EXPECT_EQ(LoadWorkbookFile(xls.string()).lastRow(), 6) << "started afresh by the run";
  named<QPushButton>(w(), "btnResetSample")->click();
  append->setChecked(true);
  EXPECT_EQ(startRow->value(), 7) << "no samples: a new block below the last used row";
  EXPECT_EQ(w().startRow, 7);

  // An existing file chosen while Append is ticked: continued, its next block below its rows.
  const std::string before = readBytes(xls);
  prompts.files = {xls.string()};
  control<QPushButton>("btnSaveFileDir")->click();
  EXPECT_TRUE(append->isChecked());
  EXPECT_EQ(readBytes(xls), before) << "not emptied by the choice";
  EXPECT_EQ(startRow->value(), 7);
}

// A question closed without an answer (Escape, the close button, Cancel in the dialog) never
// means "overwrite": whatever the way to START, the file keeps its data, and a run that would
// empty it asks first, naming it.
TEST_F(DataFileTest, ADismissedQuestionKeepsTheData) {
  const std::string kept = std::string(kTitle) + ",d,t\r\nkept\r\n";
  struct Case {
    const char* name;
    std::vector<MsgResult> atStartup;  // "Data file exists, append?", "... Create a new file?"
    std::vector<MsgResult> atStart;    // the questions START asks
    bool runs;                         // a run starts
    bool kept;                         // the file keeps its data
  } cases[] = {
      {"append question dismissed: appends", {MsgResult::Dismissed}, {}, true, true},
      {"No, then dismissed",
       {MsgResult::No, MsgResult::Dismissed},
       {MsgResult::Dismissed},
       false,
       true},
      {"No, Yes, dialog cancelled, No at START",
       {MsgResult::No, MsgResult::Yes},
       {MsgResult::No},
       false,
       true},
      {"No, Yes, dialog cancelled, Escape at START",
       {MsgResult::No, MsgResult::Yes},
       {MsgResult::Dismissed},
       false,
       true},
      {"No, No: overwritten by the run, as said", {MsgResult::No, MsgResult::No}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path csv = file("kept-" + std::to_string(&c - cases) + ".csv");
    testing::writeBytes(csv, kept);
    settingsWithDataFile(csv, "CSV");
    prompts.answers = {c.atStartup.begin(), c.atStartup.end()};
    startWindow();
    EXPECT_EQ(readBytes(csv), kept) << "nothing at start-up";
    tick({0});
    prompts.answers = {c.atStart.begin(), c.atStart.end()};
    const size_t asked = prompts.asked.size();
    pressStart();
    EXPECT_EQ(w().run->going(), c.runs);
    if (!c.runs) {
      ASSERT_GT(prompts.asked.size(), asked);
      EXPECT_NE(askedTexts().back().find(csv.string()), std::string::npos) << "names the file";
    }
    if (w().run->going()) pressStop();
    const std::string after = readBytes(csv);
    EXPECT_EQ(after.substr(0, kept.size()) == kept, c.kept) << after;
    if (!c.runs) {
      EXPECT_EQ(after, kept) << "untouched";
    }
    window.reset();
  }
}

// The status line names the file a run writes.
TEST_F(DataFileTest, TheStatusLineNamesTheFileARunWrites) {
  startWindow();
  tick({0});
  choose("rbCSV", file("shown.csv"));
  pressStart();
  EXPECT_EQ(named<QLabel>(w(), "lbStatusDataFile")->text(), "File shown.csv");
  pressStop();
}

TEST_F(DataFileTest, ARunWithoutItsFileIsRefusedAndWritesNowhere) {
  startWindow();
  tick({0, 1});
  const fs::path xls = file("a.xls");
  choose("rbXLS", xls);
  named<QPushButton>(w(), "Button2")->click();  // one sample into a.xls
  for (const char* kind : {"rbCSV", "rbXLS"}) {
    choose(kind, {});
    const std::string before = readBytes(xls);
    const int taken = w().acq.sampleCount;
    pressStart();
    EXPECT_NE(askedTexts().back().find("no data file is chosen"), std::string::npos)
        << askedTexts().back();
    EXPECT_EQ(w().acq.sampleCount, taken) << "no run";
    EXPECT_FALSE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
    // A single acquisition still goes into the tables, but into no file.
    named<QPushButton>(w(), "Button2")->click();
    EXPECT_EQ(w().acq.sampleCount, taken + 1);
    EXPECT_EQ(readBytes(xls), before);
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(file("")))
    if (e.is_regular_file()) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<fs::path>{"a.xls"});
}

TEST_F(DataFileTest, AnXlsRunWhoseChannelsLeaveTheSheetOffersTheChannelsThatFit) {
  startWindow();
  choose("rbXLS", file("wide.xls"));
  tick({0, 10, 11});
  control<QSpinBox>("edStartCol")
      ->setValue(240);  // slot g lands in column 245 + g: CH12 would be column 256
  const auto ticked = [this](int g) {
    return w().channelMap.state(g) == CheckState::Ticked &&
           named<QListWidget>(w(), "lstChannel")->item(g)->checkState() == Qt::Checked;
  };
  // No: the channels stay as they are and no run starts.
  prompts.answers = {MsgResult::No};
  pressStart();
  const std::string asked = askedTexts().back();
  EXPECT_NE(asked.find("256 columns"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Tick only the channels up to CH11 and start?"), std::string::npos) << asked;
  EXPECT_EQ(w().acq.sampleCount, 0);
  EXPECT_TRUE(ticked(11));
  // Yes: CH12 is unticked, the others stay ticked, and the run starts.
  prompts.answers = {MsgResult::Yes};
  pressStart();
  EXPECT_FALSE(ticked(11));
  EXPECT_TRUE(ticked(0) && ticked(10));
  EXPECT_EQ(named<QLineEdit>(w(), "edChannelList")->text(), "1,11");
  EXPECT_EQ(w().acq.sampleCount, 1);
  pressStop();
}

TEST_F(DataFileTest, ACsvRunReadsBackAndFollowsTheAppendAnswers) {
  startWindow();
  const fs::path csv = file("run.csv");
  tick({0, 1, 4});
  control<QLineEdit>("edFileComment")->setText("bench 1");
  choose("rbCSV", csv);
  pressStart();
  cycles(2);
  pressStop();
  auto rows = readCsv(csv);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0], kTitle);
  size_t titleRow = 0;
  while (titleRow < rows.size() && rows[titleRow][0] != "bench 1") ++titleRow;
  ASSERT_LT(titleRow, rows.size());
  EXPECT_EQ(rows[titleRow], (std::vector<std::string>{"bench 1", "Date", "Time", "Temperature",
                                                      "Wavelength", "CH1", "CH2", "CH5"}));
  auto samples = sampleRows(rows);
  ASSERT_EQ(samples.size(), 3u);
  const double expected[] = {-10, -11, -14};
  for (const auto& r : samples) {
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[1].size(), 12u) << "hh:mm:ss.zzz " << r[1];
    EXPECT_EQ(r[3], named<QComboBox>(w(), "lbWaveLength")->currentText().toStdString());
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r[4 + k].size(), 8u) << "%8.4f: " << r[4 + k];
      EXPECT_NEAR(std::stod(r[4 + k]), expected[k], 0.3);
    }
  }

  // Yes to "Append current data?": the file goes on without new column titles.
  prompts.answers = {MsgResult::Yes};
  pressStart();
  cycles(1);
  pressStop();
  rows = readCsv(csv);
  EXPECT_EQ(sampleRows(rows).size(), 5u);
  int titleRecords = 0;
  for (const auto& r : rows) titleRecords += r.size() > 1 && r[1] == "Date";
  EXPECT_EQ(titleRecords, 1);

  // No: the file starts again.
  prompts.answers = {MsgResult::No};
  pressStart();
  pressStop();
  rows = readCsv(csv);
  EXPECT_EQ(rows[0][0], kTitle);
  EXPECT_EQ(sampleRows(rows).size(), 1u);
  EXPECT_EQ(w().acq.sampleCount, 1);
}

TEST_F(DataFileTest, AnXlsRunReadsBackInItsBlocks) {
  startWindow();
  const fs::path xls = file("run.xls");
  tick({0, 1, 4});
  control<QLineEdit>("edFileComment")->setText("bench 2");
  choose("rbXLS", xls);
  pressStart();
  cycles(2);
  pressStop();
  Workbook book = LoadWorkbookFile(xls.string());
  EXPECT_EQ(text(book, 0, 0), kWorkbookBanner);
  EXPECT_EQ(text(book, 2, 1), "run.xls");
  EXPECT_EQ(text(book, 1, 3), "bench 2");
  const char* titles[] = {"Date", "Time", "Temperature", "Wavelength", "CH1", "CH2"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(text(book, 1 + i, 4), titles[i]);
  EXPECT_EQ(text(book, 9, 4), "CH5");
  EXPECT_FALSE(book.cell(7, 4).has_value()) << "unticked slot 2";
  EXPECT_NE(number(book, 5, 5), -999) << "reference of CH1";
  const double expected[] = {-10, -11, -14};
  const int columns[] = {5, 6, 9};
  for (int row = 6; row <= 8; ++row) {
    EXPECT_EQ(text(book, 2, row).size(), 12u) << text(book, 2, row);
    EXPECT_NE(number(book, 3, row), -999) << "temperature";
    EXPECT_EQ(text(book, 4, row),
              named<QComboBox>(w(), "lbWaveLength")->currentText().toStdString());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(number(book, columns[k], row), expected[k], 0.3);
  }
  EXPECT_EQ(book.lastRow(), 8);

  // Yes: the rows continue the same block. The Append box is ticked by the answer, so STOP
  // ends the block, and after "Reset Sample Count" the next run starts a block below it.
  prompts.answers = {MsgResult::Yes};
  pressStart();
  pressStop();
  book = LoadWorkbookFile(xls.string());
  EXPECT_EQ(book.lastRow(), 9);
  EXPECT_EQ(text(book, 1, 3), "bench 2");
  EXPECT_TRUE(control<QCheckBox>("cbAppend")->isChecked());
  EXPECT_EQ(control<QSpinBox>("edStartRow")->value(), 3 + 4 + 3);
  named<QPushButton>(w(), "btnResetSample")->click();
  control<QLineEdit>("edFileComment")->setText("bench 3");
  pressStart();
  cycles(1);
  pressStop();
  book = LoadWorkbookFile(xls.string());
  EXPECT_EQ(text(book, 1, 3), "bench 2");
  EXPECT_EQ(text(book, 1, 10), "bench 3");
  EXPECT_NEAR(number(book, 9, 14), -14, 0.3);
  EXPECT_EQ(book.lastRow(), 14);
  EXPECT_EQ(control<QSpinBox>("edStartRow")->value(), 10 + 2 + 3);
}

// "Start Row" takes 3..32767 from the operator (below 3 a block would overwrite the fixed
// cells); a workbook continued below a row beyond that keeps its block there.
TEST_F(DataFileTest, StartRowStaysOffTheFixedCellsAndContinuingGoesBeyondItsRange) {
  const fs::path xls = file("long.xls");
  Workbook big;
  big.setText(0, 0, "kept");
  big.setNumber(1, 40000, 1.5);
  SaveWorkbookFile(big, xls.string());
  settingsWithDataFile(xls, "XLS");
  prompts.answers = {MsgResult::Yes};  // append
  startWindow();
  EXPECT_EQ(control<QSpinBox>("edStartRow")->minimum(), 3);
  EXPECT_EQ(control<QSpinBox>("edStartRow")->maximum(), 32767);
  EXPECT_EQ(w().startRow, 40001);
  tick({0});
  pressStart();
  cycles(2);
  pressStop();
  const Workbook after = LoadWorkbookFile(xls.string());
  EXPECT_EQ(after.cell(0, 0)->text, "kept");
  EXPECT_DOUBLE_EQ(after.cell(1, 40000)->number, 1.5);
  EXPECT_EQ(text(after, 1, 40002), "Date");
  EXPECT_FALSE(after.cell(1, 32768).has_value()) << "nothing at the field's limit";
  EXPECT_TRUE(errorsShown().empty());
}

// A continuous run writes the column titles into a file that has none yet (a new CSV file, a
// new workbook's block with its reference row), and the journal beside the file tells the run.
TEST_F(DataFileTest, AContinuousRunWritesTitlesIntoAFileWithoutThem) {
  startWindow();
  tick({0});
  named<QCheckBox>(w(), "cbContSampling")->click();
  named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
  w().measurementSheet->testLength()->SetTotalSeconds(1);
  static FakeClock* fake = nullptr;
  fake = &clock;
  for (const bool xls : {false, true}) {
    SCOPED_TRACE(xls ? "XLS" : "CSV");
    const fs::path f = file(xls ? "cont.xls" : "cont.csv");
    choose(xls ? "rbXLS" : "rbCSV", f);
    named<QPushButton>(w(), "btnResetSample")->click();
    const MessagePump previous = setMessagePump([] { fake->advanceMillis(1); });
    pressStart();
    setMessagePump(previous);
    ASSERT_GT(w().acq.sampleCount, 0);
    if (xls) {
      const Workbook book = LoadWorkbookFile(f.string());
      EXPECT_EQ(text(book, 1, 4), "Date");
      EXPECT_NE(number(book, 5, 5), -999) << "the reference row";
      EXPECT_NE(text(book, 2, 6), "") << "the first sample below them";
    } else {
      const auto rows = readCsv(f);
      ASSERT_GE(rows.size(), 3u);
      EXPECT_EQ(rows[1][0], "Date");
      EXPECT_NE(rows[2][1], "Reference") << "no reference record in a continuous run";
    }
    const std::string journal = readBytes(fs::path(f.string() + ".journal"));
    EXPECT_NE(journal.find("\"mode\":\"continuous\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"how\":\"test length\""), std::string::npos) << journal;
  }
}

// The journal tells when each reference in use was taken with REF: before a REF the capture time
// is unknown, after it the run's references carry it.
TEST_F(DataFileTest, TheJournalCarriesTheTimeOfEachReferenceTakenWithRef) {
  startWindow();
  tick({0});
  const fs::path f = file("refs.csv");
  choose("rbCSV", f);
  const auto referencesLine = [&] {
    const std::string journal = readBytes(fs::path(f.string() + ".journal"));
    const size_t at = journal.rfind("\"references\"");
    return at == std::string::npos ? std::string()
                                   : journal.substr(at, journal.find('\n', at) - at);
  };
  pressStart();
  cycles(1);
  pressStop();
  EXPECT_NE(referencesLine().find("\"captured\":null"), std::string::npos) << referencesLine();

  w().imREFMouseDown();
  pressStart();
  cycles(1);
  pressStop();
  const std::string line = referencesLine();
  EXPECT_EQ(line.find("\"captured\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("\"captured\":\"" + JournalTimeNow().substr(0, 10)), std::string::npos)
      << line;
}

// A full disk during a run: the operator is told once; the run goes on with its records in
// memory, or stops when "Stop the run when the data file cannot be written" is ticked (a choice
// Save Setup keeps). What was written before stays whole.
TEST_F(DataFileTest, AFullDiskStopsTheRunOnlyWhenTheOperatorChoseSo) {
  startWindow();
  tick({0, 1});
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "go on");
    const fs::path f = file(stop ? "stop.csv" : "on.csv");
    control<QRadioButton>("rbDoNotStore")->click();
    choose("rbCSV", f);
    control<QCheckBox>("cbStopOnWriteFailure")->setChecked(stop);
    const size_t before = prompts.asked.size();
    pressStart();
    cycles(2);
    io::FailCall(1, io::Fault::NoSpace, true, f.filename().string());  // the data file's disk
    cycles(3);
    io::ClearFaults();
    EXPECT_EQ(errorsShown(before).size(), 1u);
    EXPECT_EQ(w().run->going(), !stop);
    if (!stop) pressStop();
    const auto rows = readCsv(f);
    ASSERT_GE(rows.size(), 5u);
    for (size_t r = 3; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 6u) << r;
    const std::string journal = readBytes(fs::path(f.string() + ".journal"));
    EXPECT_NE(journal.find(stop ? "\"how\":\"data file\"" : "\"how\":\"stop\""), std::string::npos)
        << journal;
  }
  w().btnSaveINI->click();
  EXPECT_NE(readBytes(paths().settingsFile).find("StopOnWriteFailure=1"), std::string::npos);
}

TEST_F(DataFileTest, AFullSheetGoesOnInTheNextWorkbook) {
  startWindow();
  const fs::path xls = file("long.xls");
  tick({0});
  choose("rbXLS", xls);
  // A block far down (as a long workbook continued places it): samples at rows 65531 ..
  w().dataFile.placement().blockRow = 65528;
  pressStart();
  cycles(6);
  pressStop();
  EXPECT_EQ(control<QLineEdit>("edFileName")->text().toStdString(), file("long1.xls").string());
  EXPECT_EQ(control<QLabel>("lbXLSFile")->text(), "long1.xls");
  EXPECT_EQ(LoadWorkbookFile(xls.string()).lastRow(), 65535);
  const Workbook next = LoadWorkbookFile(file("long1.xls").string());
  EXPECT_EQ(text(next, 1, 4), "Date");
  EXPECT_EQ(next.lastRow(), 3 + 3 + 1) << "samples 5 and 6";
  EXPECT_TRUE(errorsShown().empty());
}

// A CSV file set to append but deleted since is started again, with its column titles, even
// when the run continues the numbering.
TEST_F(DataFileTest, ACsvFileDeletedBeforeAnAppendingStartIsStartedAgain) {
  startWindow();
  tick({0});
  const fs::path csv = file("gone.csv");
  choose("rbCSV", csv);
  control<QCheckBox>("cbCSVAppend")->setChecked(true);
  pressStart();
  pressStop();
  fs::remove(csv);
  prompts.answers = {MsgResult::Yes};
  pressStart();
  pressStop();
  const auto rows = readCsv(csv);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0], kTitle);
  EXPECT_EQ(sampleRows(rows).size(), 1u);
  EXPECT_EQ(w().acq.sampleCount, 2);
  EXPECT_TRUE(errorsShown().empty());
}

// Rows whose save failed are not lost when the next run continues the workbook: the workbook
// in memory is newer than its file, so it is kept rather than read back.
TEST_F(DataFileTest, RowsWhoseSaveFailedSurviveAContinuedWorkbook) {
  startWindow();
  tick({0});
  const fs::path xls = file("kept.xls");
  choose("rbXLS", xls);
  pressStart();
  cycles(1, 1100);  // samples 0 and 1 on disk
  {
    FileSizeLimit full(fs::file_size(xls) / 2);
    cycles(2, 1100);  // samples 2 and 3 only in memory
    pressStop();
    prompts.answers = {MsgResult::Yes};
    pressStart();  // sample 4
  }
  cycles(1, 1100);  // sample 5, and everything saved
  pressStop();
  EXPECT_FALSE(errorsShown().empty());
  const Workbook book = LoadWorkbookFile(xls.string());
  for (int n = 0; n <= 5; ++n) EXPECT_NEAR(number(book, 5, 6 + n), -10, 0.3) << n;
  EXPECT_EQ(book.lastRow(), 11);
}

// A data file that cannot be written while a run goes on: the failure is shown once, the
// run and its tables go on, the file keeps what it had; once the file can be written again,
// writing resumes (a workbook with the rows taken meanwhile) and a new failure is shown again.
TEST_F(DataFileTest, AFileThatCannotBeWrittenLeavesTheRunAndTheFileWhole) {
  enum class Fault { ReadOnly, FolderGone, DiskFull };
  struct Case {
    const char* name;
    Fault fault;
    bool xls;
  } cases[] = {
      {"read-only csv", Fault::ReadOnly, false},     {"read-only xls", Fault::ReadOnly, true},
      {"folder gone csv", Fault::FolderGone, false}, {"folder gone xls", Fault::FolderGone, true},
      {"disk full csv", Fault::DiskFull, false},     {"disk full xls", Fault::DiskFull, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = file(c.name);
    fs::create_directories(dir);
    const fs::path data = dir / (c.xls ? "run.xls" : "run.csv");
    // Where the disk is full: within the next CSV record (so that it would be cut in two), or
    // half way through the next workbook (whose size grows in whole sectors).
    const auto fullAt = [&](uintmax_t size) { return c.xls ? size / 2 : size + 10; };
    prompts.asked.clear();
    startWindow();
    tick({0, 1});
    choose(c.xls ? "rbXLS" : "rbCSV", data);
    pressStart();
    cycles(1, 1100);  // a second on: the workbook is saved
    const std::string before = readBytes(data);
    const size_t asked = prompts.asked.size();
    {
      std::unique_ptr<WithoutFileOverride> noOverride;
      std::unique_ptr<FileSizeLimit> limit;
      const fs::path moved = dir.string() + ".moved";
      switch (c.fault) {
        case Fault::ReadOnly:
          noOverride = std::make_unique<WithoutFileOverride>();
          ::chmod(data.c_str(), 0444);
          ::chmod(dir.c_str(), 0555);
          break;
        case Fault::FolderGone:
          fs::rename(dir, moved);
          break;
        case Fault::DiskFull:
          limit = std::make_unique<FileSizeLimit>(fullAt(before.size()));
          break;
      }
      cycles(3, 1100);
      switch (c.fault) {
        case Fault::ReadOnly:
          ::chmod(dir.c_str(), 0755);
          ::chmod(data.c_str(), 0644);
          break;
        case Fault::FolderGone:
          fs::rename(moved, dir);
          break;
        case Fault::DiskFull:
          break;
      }
    }
    // The journal beside the file may meet the same fault; it is told of on its own.
    const auto aboutTheFile = [&](size_t from) {
      std::vector<std::string> texts;
      for (const std::string& t : errorsShown(from))
        if (t.find(data.string() + ".journal") == std::string::npos) texts.push_back(t);
      return texts;
    };
    const auto errors = aboutTheFile(asked);
    ASSERT_EQ(errors.size(), 1u) << "shown once";
    EXPECT_NE(errors[0].find(data.string()), std::string::npos) << errors[0];
    EXPECT_EQ(w().acq.sampleCount, 5) << "the run went on";
    EXPECT_TRUE(control<QWidget>("imSTOP")->isVisibleTo(&w()));
    EXPECT_NEAR(w().dataTable.value(4, 0), -10, 0.3) << "the tables keep the samples";
    EXPECT_EQ(readBytes(data), before) << "the file keeps what it had";

    cycles(1, 1100);  // writable again
    if (c.xls) {
      const Workbook book = LoadWorkbookFile(data.string());
      EXPECT_EQ(book.lastRow(), 6 + 5) << "the rows taken meanwhile are there too";
    } else {
      const auto rows = readCsv(data);
      EXPECT_EQ(sampleRows(rows).size(), 6u) << "the samples taken meanwhile are there too\n"
                                             << readBytes(data);
      EXPECT_EQ(rows.back().size(), 6u) << "no half record";
    }
    // A new failure is shown again.
    {
      FileSizeLimit limit(fullAt(fs::file_size(data)));
      cycles(1, 1100);
    }
    EXPECT_EQ(aboutTheFile(asked).size(), 2u);
    pressStop();
    window.reset();
  }
}

}  // namespace
}  // namespace zerin
