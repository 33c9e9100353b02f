// The window's frame: the main page control, the hidden trigger and bulk-analysis panels and
// the white button bar at the bottom.
#include <QPushButton>
#include <QScrollArea>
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

// The pages shrink to this on a small screen (a laptop's 768 lines): the setup sheets scroll,
// the graph and the tables take what is left.
constexpr int kMainPagesMinHeight = 240;

// A scroll area that asks for the whole of its sheet: the window takes that room where the
// screen has it, and scrolls only where it has not.
class SheetArea final : public QScrollArea {
 public:
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    return widget()->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
  }
};

// A setup sheet inside a scroll area of its own, so that every control stays reachable however
// small the window is; the area is the page of the sheet control.
QWidget* scrolled(QWidget* sheet) {
  auto* area = new SheetArea;
  area->setObjectName(sheet->objectName() + QStringLiteral("Scroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(sheet);
  return area;
}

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
  tbSetupInstruments = scrolled(instrumentsSheet);
  measurementSheet = new MeasurementSheet;
  tbSetupMeasurement = scrolled(measurementSheet);
  tbSetupGraph = scrolled(graphView->sheet());
  dataFileSheet = new DataFileSheet;
  tbSetupDataFile = scrolled(dataFileSheet);
  otherSheet = new OtherSheet;
  tbSetupOther = scrolled(otherSheet);
  monitorSheet = new MonitorSheet;
  pcSetup->addTab(tbSetupInstruments, QStringLiteral("Instruments"));
  pcSetup->addTab(tbSetupMeasurement, QStringLiteral("Measurement"));
  pcSetup->addTab(tbSetupGraph, QStringLiteral("Graph"));
  pcSetup->addTab(tbSetupDataFile, QStringLiteral("Data File"));
  pcSetup->addTab(tbSetupOther, QStringLiteral("Other"));
  pcSetup->addTab(scrolled(monitorSheet), QStringLiteral("Monitor"));
  btnSaveINI = ui::button("btnSaveINI", QStringLiteral("Save Setup"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pcSetup, 1);
  layout->addLayout(ui::row({nullptr, btnSaveINI}));
  return page;
}

}  // namespace zerin
