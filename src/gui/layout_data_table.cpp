// The "Data Table" page: the information panel, the statistics table and the data table.
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/sample_table_model.h"
#include "gui/string_grid_model.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {

constexpr int kStatsRows = 6;  // "time" (the heading), "wl", "ref", "min", "ave", "max"
constexpr int kStatsRowHeight = 18;
constexpr int kDataRowHeight = 16;
constexpr int kDataColumnWidth = 40;

QTableView* table(const char* name, int rowHeight) {
  auto* view = new QTableView;
  view->setObjectName(QLatin1String(name));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  view->verticalHeader()->setMinimumSectionSize(rowHeight);
  view->verticalHeader()->setDefaultSectionSize(rowHeight);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  return view;
}

}  // namespace

QWidget* TfmZerin::BuildDataTablePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbDataTable"));

  pnlInfo = ui::panel("pnlInfo");
  pnlInfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lbXLSFile = ui::label("lbXLSFile", QStringLiteral("no file"));
  lbDate = ui::label("lbDate", QString());
  lbCount = ui::label("lbCount", QString());
  lbWave = ui::label("lbWave", QString());
  lblTimeleft = ui::label("lblTimeleft", QString());
  lblTimeleft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* info = new QHBoxLayout(pnlInfo);
  info->addWidget(new QLabel(QStringLiteral("Data File: ")));
  info->addWidget(lbXLSFile);
  lbStoreState = ui::label("lbStoreState", QString());
  info->addSpacing(16);
  info->addWidget(lbStoreState);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Date:")));
  info->addWidget(lbDate);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Count:")));
  info->addWidget(lbCount);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Wavelength:")));
  info->addWidget(lbWave);
  info->addStretch(1);
  info->addWidget(lblTimeleft);

  gridStats = table("gridStats", kStatsRowHeight);
  gridStatsModel = new TStringGridModel(1, kStatsRows, true, gridStats);
  gridStats->setModel(gridStatsModel);
  gridStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridStats->horizontalHeader()->setHighlightSections(false);
  gridStats->setFixedHeight(gridStats->horizontalHeader()->sizeHint().height() +
                            (kStatsRows - 1) * kStatsRowHeight + 2 * gridStats->frameWidth());

  dataGrid = table("dataGrid", kDataRowHeight);
  dataGridModel = new SampleTableModel(dataTable, dataGrid);
  dataGrid->setModel(dataGridModel);
  dataGrid->horizontalHeader()->hide();
  dataGrid->horizontalHeader()->setDefaultSectionSize(kDataColumnWidth);
  dataGrid->horizontalHeader()->setMinimumSectionSize(1);
  gridStats->horizontalHeader()->setMinimumSectionSize(1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pnlInfo);
  layout->addWidget(gridStats);
  layout->addWidget(dataGrid, 1);
  return page;
}

}  // namespace zerin
