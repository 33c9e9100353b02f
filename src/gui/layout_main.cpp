// The window's frame: the main page control, the hidden trigger and bulk-analysis panels and
// the white button bar at the bottom.
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/picture_button.h"
#include "gui/ui_helpers.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {
constexpr int kMainPagesMinHeight = 600;
constexpr int kButtonBarHeight = 100;
}  // namespace

void TfmZerin::BuildLayout() {
  graphView = new GraphView(channelMap, acq, this);
  pcMain = new QTabWidget;
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->setMinimumHeight(kMainPagesMinHeight);
  tbSetup = BuildSetupPage();
  tbDataGraph = graphView->page();
  tbDataTable = BuildDataTablePage();
  pcMain->addTab(tbSetup, QStringLiteral("Setup"));
  pcMain->addTab(tbDataGraph, QStringLiteral("Data Graph"));
  pcMain->addTab(tbDataTable, QStringLiteral("Data Table"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pcMain, 1);
  layout->addWidget(BuildTriggerPanel());
  layout->addWidget(BuildBulkAnalysisPanel());
  layout->addWidget(BuildButtonBar());
}

QWidget* TfmZerin::BuildSetupPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbSetup"));
  pcSetup = new QTabWidget;
  pcSetup->setObjectName(QStringLiteral("pcSetup"));
  tbSetupInstruments = BuildInstrumentsSheet();
  tbSetupMeasurement = BuildMeasurementSheet();
  tbSetupGraph = graphView->sheet();
  tbSetupDataFile = BuildDataFileSheet();
  tbSetupOther = BuildOtherSheet();
  pcSetup->addTab(tbSetupInstruments, QStringLiteral("Instruments"));
  pcSetup->addTab(tbSetupMeasurement, QStringLiteral("Measurement"));
  pcSetup->addTab(tbSetupGraph, QStringLiteral("Graph"));
  pcSetup->addTab(tbSetupDataFile, QStringLiteral("Data File"));
  pcSetup->addTab(tbSetupOther, QStringLiteral("Other"));
  btnSaveINI = ui::button("btnSaveINI", QStringLiteral("Save Setup"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pcSetup, 1);
  layout->addLayout(ui::row({nullptr, btnSaveINI}));
  return page;
}

QWidget* TfmZerin::BuildButtonBar() {
  pnlButtons = ui::panel("pnlButtons");
  pnlButtons->setFixedHeight(kButtonBarHeight);
  pnlButtons->setAutoFillBackground(true);
  QPalette white = pnlButtons->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlButtons->setPalette(white);

  imREF = new TPictureButton("imREF");
  imSTART = new TPictureButton("imSTART");
  imSTOP = new TPictureButton("imSTOP");
  imSTOP->hide();
  pbarBulk = new QProgressBar;
  pbarBulk->setObjectName(QStringLiteral("pbarBulk"));
  pbarBulk->setRange(0, 101);
  pbarBulk->setValue(0);
  pbarBulk->hide();
  lbVersion = ui::label("lbVersion", QString());
  lbVersion->hide();
  // The maker's logo.
  imgVantrel = ui::label("imgVantrel", QStringLiteral("VANTREL"));
  QFont logo(QStringLiteral("Arial"), 22, QFont::Black);
  logo.setItalic(true);
  logo.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  imgVantrel->setFont(logo);
  QPalette logoColours = imgVantrel->palette();
  logoColours.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
  imgVantrel->setPalette(logoColours);

  auto* layout = ui::row({imREF, imSTART, imSTOP, pbarBulk, nullptr, lbVersion, imgVantrel});
  layout->setContentsMargins(12, 0, 16, 0);
  layout->setSpacing(10);
  pnlButtons->setLayout(layout);
  return pnlButtons;
}

}  // namespace zerin
