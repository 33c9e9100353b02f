// The window's small parts: the data table model over the sample table, the string grid model
// and the file filters of the dialogs.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "gui/qt_prompts.h"
#include "gui/sample_table_model.h"
#include "gui/string_grid_model.h"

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

}  // namespace
}  // namespace zerin
