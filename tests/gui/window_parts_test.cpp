// The window's small parts: the data table model over the sample table, the string grid model,
// the file filters of the dialogs, and the kinds of the Data File sheet.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QSignalSpy>
#include <vector>

#include "gui/qt_prompts.h"
#include "gui/sample_table_model.h"
#include "gui/string_grid_model.h"
#include "gui/views/data_file_sheet_view.h"

namespace zerin {
namespace {

TEST(SampleTableModel, ShowsStampsAndValuesAndAnnouncesNewRows) {
  SampleTable table;
  table.setColumns(3);
  table.setRowCount(2);
  SampleTableModel model(table);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.columnCount(), 4);

  table.setTime(2, ((1 * 60 + 2) * 60 + 3) * 1000 + 45);
  table.setValue(2, 1, -12.3456);
  table.setRowCount(3);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.RowsWritten(2, 2);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(),
            QStringLiteral("01:02:03.045"));
  EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral(" -12.346"));
  EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toString(), QString());
}

// A run longer than the table keeps: the view holds the latest kValueRows samples, older rows
// leave at the top, and each row is headed by its own sample number.
TEST(SampleTableModel, TheLatestRowsStayShownUnderTheirSampleNumbers) {
  const int k = SampleTable::kValueRows;
  SampleTable table;
  table.setColumns(2);
  SampleTableModel model(table);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  int written = 0;
  for (int step : {k - 10, 10, 1, 600, 2 * k}) {
    for (int n = written; n < written + step; ++n) {
      table.setTime(n, n);
      table.setValue(n, 1, n * 0.25);
    }
    table.setRowCount(written + step);
    model.RowsWritten(written, written + step - 1);
    written += step;
    SCOPED_TRACE(written);
    const int rows = std::min(written, k);
    ASSERT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), written - rows + 1);
    EXPECT_EQ(model.headerData(rows - 1, Qt::Vertical, Qt::DisplayRole).toInt(), written);
    EXPECT_EQ(model.data(model.index(rows - 1, 2), Qt::DisplayRole).toString().toStdString(),
              table.valueText(written - 1, 1));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).toString().isEmpty());
  }
  EXPECT_GE(removed.count(), 1);
}

TEST(StringGridModel, HeadingRowIsTheHeaderAndResizingKeepsCells) {
  TStringGridModel grid(2, 3, true);
  grid.SetCell(0, 0, QStringLiteral("time"));
  grid.SetCell(1, 2, QStringLiteral("x"));
  EXPECT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("time"));
  EXPECT_EQ(grid.data(grid.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("x"));
  grid.SetColCount(5);
  EXPECT_EQ(grid.Cell(1, 2), QStringLiteral("x"));
  EXPECT_EQ(grid.Cell(4, 2), QString());
  grid.SetColCount(1);
  EXPECT_EQ(grid.Cell(1, 2), QString());  // outside the grid
  grid.SetCell(3, 0, QStringLiteral("ignored"));
  EXPECT_EQ(grid.ColCount(), 1);
}

TEST(QtFileFilter, TurnsDescriptionPatternPairsIntoQtFilters) {
  EXPECT_EQ(QtFileFilter("Excel Files (*.XLS)|*.xls|CSV File (*.CSV)|*.csv|BIN File (*.BIN)|*.bin"),
            QStringLiteral("Excel Files (*.xls);;CSV File (*.csv);;BIN File (*.bin)"));
  EXPECT_EQ(QtFileFilter("BIN File (*.BIN)|*.bin"), QStringLiteral("BIN File (*.bin)"));
  EXPECT_EQ(QtFileFilter(""), QString());
}

// Each change of kind is told once, whether the operator clicks its button or the program sets
// it; a kind selected again tells nothing (the window's handlers open the save dialog on it).
TEST(DataFileSheet, EachChangeOfKindIsToldOnceWhetherClickedOrSet) {
  using K = DataFileKind;
  DataFileSheet sheet;
  std::vector<K> told;
  QObject::connect(&sheet, &DataFileSheet::kindChosen, [&told](K kind) { told.push_back(kind); });
  struct Step {
    const char* click;  // nullptr: `set` through the sheet
    K set;
    const char* ticked;
    K kind;
    std::vector<K> told;
  };
  const Step steps[] = {
      {nullptr, K::Csv, "rbCSV", K::Csv, {K::Csv}},
      {"rbXLS", {}, "rbXLS", K::Xls, {K::Xls}},
      {"rbXLS", {}, "rbXLS", K::Xls, {}},
      {nullptr, K::NoFile, "rbDoNotStore", K::None, {K::None}},
      {nullptr, K::None, "rbDoNotStore", K::None, {}},
      {"rbCSV", {}, "rbCSV", K::Csv, {K::Csv}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click ? step.click : step.ticked);
    told.clear();
    if (step.click)
      sheet.findChild<QRadioButton*>(QLatin1String(step.click))->click();
    else
      sheet.setKind(step.set);
    EXPECT_EQ(told, step.told);
    EXPECT_EQ(sheet.kind(), step.kind);
    EXPECT_TRUE(sheet.findChild<QRadioButton*>(QLatin1String(step.ticked))->isChecked());
  }
}

}  // namespace
}  // namespace zerin
