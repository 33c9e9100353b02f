// The window's frame: the main page control, the hidden trigger and bulk-analysis panels and
// the white button bar at the bottom.
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"
#include "gui/views/bulk_panel.h"
#include "gui/views/button_bar.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/instruments_sheet.h"
#include "gui/views/measurement_sheet.h"
#include "gui/views/monitor_sheet.h"
#include "gui/views/other_sheet.h"
#include "gui/views/status_bar_view.h"

namespace zerin {

namespace {
constexpr int kMainPagesMinHeight = 600;
}  // namespace

void TfmZerin::BuildLayout() {
  graphView = new GraphView(channelMap, acq, this);
  pcMain = new QTabWidget;
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->setMinimumHeight(kMainPagesMinHeight);
  tbSetup = BuildSetupPage();
  tbDataGraph = graphView->page();
  dataTableView = new DataTableView(dataTable, channelMap, acq);
  tbDataTable = dataTableView;
  pcMain->addTab(tbSetup, QStringLiteral("Setup"));
  pcMain->addTab(tbDataGraph, QStringLiteral("Data Graph"));
  pcMain->addTab(tbDataTable, QStringLiteral("Data Table"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pcMain, 1);
  bulkPanel = new BulkPanel(bulkSession);
  layout->addWidget(bulkPanel);
  buttonBar = new ButtonBar;
  layout->addWidget(buttonBar);
  statusBar = new StatusBarView;
  layout->addWidget(statusBar);
}

QWidget* TfmZerin::BuildSetupPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbSetup"));
  pcSetup = new QTabWidget;
  pcSetup->setObjectName(QStringLiteral("pcSetup"));
  instrumentsSheet = new InstrumentsSheet(channelMap, rack);
  metersView = instrumentsSheet->metersView();
  tbSetupInstruments = instrumentsSheet;
  measurementSheet = new MeasurementSheet;
  tbSetupMeasurement = measurementSheet;
  tbSetupGraph = graphView->sheet();
  dataFileSheet = new DataFileSheet;
  tbSetupDataFile = dataFileSheet;
  otherSheet = new OtherSheet;
  tbSetupOther = otherSheet;
  monitorSheet = new MonitorSheet;
  pcSetup->addTab(tbSetupInstruments, QStringLiteral("Instruments"));
  pcSetup->addTab(tbSetupMeasurement, QStringLiteral("Measurement"));
  pcSetup->addTab(tbSetupGraph, QStringLiteral("Graph"));
  pcSetup->addTab(tbSetupDataFile, QStringLiteral("Data File"));
  pcSetup->addTab(tbSetupOther, QStringLiteral("Other"));
  pcSetup->addTab(monitorSheet, QStringLiteral("Monitor"));
  btnSaveINI = ui::button("btnSaveINI", QStringLiteral("Save Setup"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pcSetup, 1);
  layout->addLayout(ui::row({nullptr, btnSaveINI}));
  return page;
}

}  // namespace zerin
