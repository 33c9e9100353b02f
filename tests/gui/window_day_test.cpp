// What the window says against what it records, over the modes and data files of a working day:
// every count, wavelength and file name shown agrees with the samples, the data file and the
// bulk file; each fault is told once; the table lets the operator read an older row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "bulk/bulk_file.h"
#include "gui/controls/time_select.h"
#include "gui/data_file_fixture.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/status_bar_view.h"
#include "seams/pump.h"

namespace zerin {

using zerin::testing::named;
namespace {

namespace fs = std::filesystem;

using testing::DataFileTest;
using testing::readBytes;
using testing::readCsv;
using testing::WithoutFileOverride;
using testing::writeBytes;

FakeClock* fakeClock = nullptr;

class WindowDayTest : public DataFileTest {
 protected:
  QString text(const char* label) { return control<QLabel>(label)->text(); }
  // The statistics table's cell of `row` (its heading row is the header: "wl" is row 0).
  QString statsCell(int row, int g) {
    QAbstractItemModel* m = control<QTableView>("gridStats")->model();
    return m->data(m->index(row, g + 1)).toString().trimmed();
  }
  // A run of the mode's box (nullptr: timed) with a test length of one second, or of `cycles`
  // timed steps.
  void run(const char* modeBox) {
    if (modeBox) named<QCheckBox>(w(), modeBox)->click();
    if (!modeBox) {
      pressStart();
      cycles(4);
      pressStop();
      return;
    }
    named<QCheckBox>(w(), "cbTestLen")->setChecked(true);
    w().measurementSheet->testLength()->SetTotalSeconds(1);
    fakeClock = &clock;
    const MessagePump previous = setMessagePump([] { fakeClock->advanceMillis(1); });
    pressStart();
    setMessagePump(previous);
  }
};

TEST_F(WindowDayTest, EveryCountWavelengthAndFileNameShownAgreesWithWhatIsRecorded) {
  struct Case {
    const char* name;
    const char* modeBox;  // nullptr: a timed run
    bool csv;
  } cases[] = {
      {"timed, no data file", nullptr, false},
      {"timed, csv", nullptr, true},
      {"continuous, no data file", "cbContSampling", false},
      {"continuous, csv", "cbContSampling", true},
      {"bulk, no data file", "cbBulkSampling", false},
      {"bulk, csv", "cbBulkSampling", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWindow();
    tick({0, 1});
    const fs::path data = file(std::string(c.name).substr(0, 4) + ".csv");
    if (c.csv) choose("rbCSV", data);
    const std::string before = c.csv ? readBytes(data) : std::string();
    run(c.modeBox);
    ASSERT_FALSE(w().run->going());
    const bool bulk = c.modeBox && std::string(c.modeBox) == "cbBulkSampling";

    // The counts: the table's heading, the status line, what was recorded.
    long long recorded = 0;
    if (bulk) {
      const size_t records = readBytes(paths().bulkFile()).size() / kBulkRecordBytes;
      ASSERT_GE(records, 2u);
      recorded = 50 * static_cast<long long>(records - 1);
      EXPECT_EQ(text("lbltotalcount").toStdString(), "Count : " + std::to_string(recorded));
      if (c.csv) {
        EXPECT_EQ(readBytes(data), before) << "a bulk run writes no data file";
      }
    } else {
      recorded = w().acq.sampleCount;
      ASSERT_GT(recorded, 0);
      EXPECT_EQ(w().dataTable.rowCount(), recorded);
      if (c.csv) {
        long long rows = 0;
        for (const auto& r : readCsv(data))
          if (r.size() > 4 && r[0] != "Date" && r[1] != "Reference" && r[1] != "Date") ++rows;
        EXPECT_EQ(rows, recorded) << readBytes(data);
      }
    }
    EXPECT_EQ(text("lbCount").toStdString(), std::to_string(recorded));
    EXPECT_EQ(w().statusBar->SamplesText().toStdString(), "Samples " + std::to_string(recorded));

    // The wavelength: the heading, the "wl" row of every measured slot, the data file's records.
    const QString wave = text("lbWave");
    EXPECT_FALSE(wave.isEmpty());
    EXPECT_EQ(statsCell(0, 0), wave);
    EXPECT_EQ(statsCell(0, 1), wave);
    if (c.csv && !bulk)
      for (const auto& r : readCsv(data))
        if (r.size() > 4 && r[0] != "Date" && r[1] != "Reference" && r[1] != "Date") {
          EXPECT_EQ(QString::fromStdString(r[3]).trimmed(), wave);
        }

    // The data file: named alike by the table's heading and the status line, or "no file" on
    // both when none is written.
    if (c.csv && !bulk) {
      EXPECT_EQ(text("lbXLSFile").toStdString(), data.filename().string());
      EXPECT_EQ(w().statusBar->DataFileText().toStdString(), "File " + data.filename().string());
    } else if (!c.csv) {
      EXPECT_EQ(text("lbXLSFile"), QStringLiteral("no file"));
      EXPECT_EQ(w().statusBar->DataFileText(), QStringLiteral("No data file"));
    }
    window.reset();
    prompts.asked.clear();
  }
}

// A data file named in the settings but not chosen to be written: nobody says it is written.
TEST_F(WindowDayTest, ADataFileNamedButNotWrittenIsShownAsNone) {
  writeSettings("[File]\nData File=" + file("data").string() + "\nNoFile=1\n");
  startWindow();
  EXPECT_EQ(text("lbXLSFile"), QStringLiteral("no file"));
  EXPECT_EQ(w().statusBar->DataFileText(), QStringLiteral("No data file"));
}

// A file that cannot be written, met by one step after another (the choice, the run's start,
// every cycle, the end): one error box and one memo line for it.
TEST_F(WindowDayTest, EachFaultIsToldOnceInABoxAndOnceInTheMemo) {
  struct Case {
    const char* name;
    bool xls, append;
  } cases[] = {
      {"xls appending", true, true},
      {"xls", true, false},
      {"csv appending", false, true},
      {"csv", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = file(c.name);
    fs::create_directories(dir);
    const fs::path data = dir / (c.xls ? "run.xls" : "run.csv");
    writeBytes(data, "");
    prompts.asked.clear();
    startWindow();
    tick({0, 1});
    {
      WithoutFileOverride noOverride;
      ::chmod(data.c_str(), 0444);
      ::chmod(dir.c_str(), 0555);
      choose(c.xls ? "rbXLS" : "rbCSV", data);
      named<QCheckBox>(w(), c.xls ? "cbAppend" : "cbCSVAppend")->setChecked(c.append);
      pressStart();
      cycles(3, 1100);
      pressStop();
      ::chmod(dir.c_str(), 0755);
      ::chmod(data.c_str(), 0644);
    }
    std::map<std::string, int> boxes, lines;
    for (const auto& a : prompts.asked)
      if (a.kind == MsgKind::Error) ++boxes[a.text];
    for (const QString& line : memo()) ++lines[line.toStdString()];
    EXPECT_FALSE(boxes.empty()) << "the fault is told";
    for (const auto& [text, n] : boxes) {
      EXPECT_EQ(n, 1) << text;
      // A box's text may run over several memo lines: its first line stands for it.
      const std::string first = text.substr(0, text.find('\n'));
      EXPECT_EQ(lines[first], 1) << first;
    }
    window.reset();
  }
}

// While the operator reads an older row the table stays there; "Newest row" takes it back to the
// newest, which it follows again.
TEST_F(WindowDayTest, TheTableStopsFollowingWhileAnOlderRowIsRead) {
  startWindow();
  tick({0});
  w().resize(800, 600);
  w().show();
  pressStart();
  cycles(200);
  auto* grid = control<QTableView>("dataGrid");
  auto* newest = control<QPushButton>("btnNewestRow");
  w().dataTableView->RefreshTables();
  const auto selected = [&]() {
    const auto rows = grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
  };
  EXPECT_EQ(selected(), grid->model()->rowCount() - 1);
  EXPECT_TRUE(newest->isHidden());

  struct Move {
    const char* how;
    std::function<void()> act;
  } moves[] = {
      {"scrolled up",
       [&]() { grid->verticalScrollBar()->triggerAction(QScrollBar::SliderPageStepSub); }},
      {"row clicked",
       [&]() {
         const QModelIndex older = grid->model()->index(20, 0);
         grid->scrollTo(older);
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(older).center());
       }},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.how);
    m.act();
    QCoreApplication::processEvents();
    const int value = grid->verticalScrollBar()->value();
    const int chosen = selected();
    cycles(20);
    w().dataTableView->RefreshTables();
    EXPECT_FALSE(w().dataTableView->followsNewest());
    EXPECT_FALSE(newest->isHidden());
    EXPECT_EQ(grid->verticalScrollBar()->value(), value) << "the view stays where it was read";
    EXPECT_EQ(selected(), chosen);
    newest->click();
    EXPECT_TRUE(newest->isHidden());
    EXPECT_EQ(selected(), grid->model()->rowCount() - 1);
    cycles(5);
    w().dataTableView->RefreshTables();
    EXPECT_EQ(selected(), grid->model()->rowCount() - 1) << "followed again";
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
  }
  pressStop();
}

// A full rack on two screens: on a laptop's (1366 x 768, less the title bar and a panel) every
// control of every page is reachable and START is on screen; on 1920 x 1080 the meters list
// shows all 16 meters with their state, without scrolling either way.
class WindowScreenTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(16);
    ASSERT_EQ(start(), StartupResult::Ready);
  }
  TfmZerin& w() { return *window; }
  // Whether `widget` can be brought into view: on the window, or inside a scroll area that
  // scrolls to it.
  bool reachable(QWidget* widget) {
    const QRect inWindow(widget->mapTo(&w(), QPoint(0, 0)), widget->size());
    for (QWidget* p = widget->parentWidget(); p && p != &w(); p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        area->ensureWidgetVisible(widget, 0, 0);
        const QRect inArea(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().intersects(inArea) &&
               QRect(QPoint(0, 0), w().size())
                   .contains(QRect(area->viewport()->mapTo(&w(), QPoint(0, 0)),
                                   area->viewport()->size()));
      }
    return QRect(QPoint(0, 0), w().size()).contains(inWindow);
  }
};

TEST_F(WindowScreenTest, TheWindowFitsALaptopAndShowsAFullRackOnALargeScreen) {
  struct Screen {
    QSize room;
    bool bulkPanel;
  } screens[] = {{{1366, 700}, false}, {{1366, 700}, true}, {{1920, 1010}, false}};
  for (const Screen& s : screens) {
    SCOPED_TRACE(::testing::Message() << s.room.width() << "x" << s.room.height()
                                      << (s.bulkPanel ? " with the bulk panel" : ""));
    w().FitInto(s.room);
    w().show();
    if (s.bulkPanel) w().ShowBulkRun("100", "Count : 100", "Test Length : 0:0:2", 0, 0, 2);
    QCoreApplication::processEvents();
    EXPECT_LE(w().minimumSizeHint().height(), s.room.height());
    EXPECT_LE(w().height(), s.room.height());
    EXPECT_LE(w().width(), s.room.width());
    EXPECT_TRUE(reachable(control<QWidget>("imSTART")));
    // Every control of every sheet and page.
    for (int page = 0; page < w().pcMain->count(); ++page) {
      w().pcMain->setCurrentIndex(page);
      for (int sheet = 0; page == 0 && sheet < w().pcSetup->count(); ++sheet) {
        w().pcSetup->setCurrentIndex(sheet);
        QCoreApplication::processEvents();
        for (QWidget* c : w().pcSetup->currentWidget()->findChildren<QWidget*>()) {
          if (!c->isVisible() || !(qobject_cast<QAbstractButton*>(c) ||
                                   qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c)))
            continue;
          EXPECT_TRUE(reachable(c)) << c->objectName().toStdString() << " on "
                                    << w().pcSetup->tabText(sheet).toStdString();
        }
      }
    }
    w().pcMain->setCurrentIndex(0);
    w().pcSetup->setCurrentWidget(w().tbSetupInstruments);
    QCoreApplication::processEvents();
    if (s.room.height() >= 1000) {
      auto* meters = control<QTableView>("tblMeters");
      EXPECT_EQ(meters->model()->rowCount(), 16);
      EXPECT_EQ(meters->verticalScrollBar()->maximum(), 0) << "all 16 rows in view";
      EXPECT_EQ(meters->horizontalScrollBar()->maximum(), 0) << "the state column in view";
    }
    w().bulkPanel->HideAnalysis();
  }
}

}  // namespace
}  // namespace zerin
