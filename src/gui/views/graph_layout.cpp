// The "Graph" setup sheet and the "Data Graph" page with its chart.
#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/ui_helpers.h"
#include "gui/views/graph_legend.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {

constexpr double kAnyValue = 1e9;

// Five minor ticks between two major ticks of the power axis.
class TFiveMinorTicks final : public QCPAxisTicker {
 protected:
  int getSubTickCount(double) override { return 5; }
};

// Title on top; below it the legend column at the left of the axis rectangle. Returns the
// legend column.
QCPLayoutGrid* styleChart(QCustomPlot* chart) {
  auto* title = new QCPTextElement(chart, QStringLiteral("Elmar Data Acquisition"));
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setPixelSize(16);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setTextColor(Qt::gray);

  QCPAxisRect* rect = chart->axisRect();
  chart->plotLayout()->take(rect);
  chart->plotLayout()->simplify();
  chart->plotLayout()->addElement(0, 0, title);
  auto* body = new QCPLayoutGrid;
  chart->plotLayout()->addElement(1, 0, body);
  rect->insetLayout()->take(chart->legend);
  auto* legendColumn = new QCPLayoutGrid;
  body->addElement(0, 0, legendColumn);
  body->addElement(0, 1, rect);
  body->setColumnStretchFactor(0, 0.001);
  chart->setAutoAddPlottableToLegend(false);
  chart->legend->setVisible(true);
  chart->legend->setBorderPen(Qt::NoPen);
  chart->legend->setBrush(Qt::white);
  chart->legend->setMaximumSize(130, QWIDGETSIZE_MAX);

  // Power axis: solid major grid, dotted grey minor grid with five minor ticks. Sample axis:
  // solid major grid, silver minor grid. Both minor grids start hidden.
  const QColor majorGrid(200, 200, 200);
  auto ticker = QSharedPointer<TFiveMinorTicks>::create();
  ticker->setTickCount(6);
  chart->yAxis->setTicker(ticker);
  chart->yAxis->grid()->setPen(QPen(majorGrid, 0, Qt::SolidLine));
  chart->yAxis->grid()->setSubGridPen(QPen(Qt::gray, 0, Qt::DotLine));
  chart->yAxis->grid()->setSubGridVisible(false);
  chart->xAxis->grid()->setPen(QPen(majorGrid, 0, Qt::SolidLine));
  chart->xAxis->grid()->setSubGridPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
  chart->xAxis->grid()->setSubGridVisible(false);
  // White in the form; start-up gives the chart its light grey.
  chart->setBackground(Qt::white);
  chart->axisRect()->setBackground(Qt::NoBrush);
  // Mouse zoom: drag a rectangle over the plot; a double click undoes the zoom.
  chart->setSelectionRectMode(QCP::srmZoom);
  return legendColumn;
}

}  // namespace

QWidget* GraphView::buildSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tbSetupGraph"));

  cbShowGraph = ui::check("cbShowGraph", QStringLiteral("Show Graph"), true);

  gbHorizontal = ui::group("gbHorizontal", QStringLiteral("Horizontal Axis Scale "));
  edNPoints = ui::intField("edNPoints", -32768, 32767, 200, false);
  cbGraphScroll = ui::check("cbGraphScroll", QStringLiteral("Scroll"), true);
  cbXAxisAuto = ui::check("cbXAxisAuto", QStringLiteral("XAxis Auto"));
  cbXMinorGrid = ui::check("cbXMinorGrid", QStringLiteral("minor grid"));
  auto* horizontal = new QVBoxLayout(gbHorizontal);
  horizontal->addLayout(ui::captioned(QStringLiteral("# of points"), edNPoints));
  horizontal->addWidget(cbGraphScroll);
  horizontal->addWidget(cbXAxisAuto);
  horizontal->addWidget(cbXMinorGrid);

  gbVertAbs = ui::group("gbVertAbs", QStringLiteral("Vertical Axis Absolute "));
  edYMaxAbs = ui::realField("edYMaxAbs", -kAnyValue, kAnyValue, 1, 3);
  edYMinAbs = ui::realField("edYMinAbs", -kAnyValue, kAnyValue, 1, -45);
  cbYminorGrid = ui::check("cbYminorGrid", QStringLiteral("minor grid"), true);
  auto* vertAbs = new QFormLayout(gbVertAbs);
  vertAbs->addRow(QStringLiteral("YMax"), edYMaxAbs);
  vertAbs->addRow(QStringLiteral("YMin"), edYMinAbs);
  vertAbs->addRow(cbYminorGrid);

  gbVertRel = ui::group("gbVertRel", QStringLiteral("Vertical Axis Relative "));
  edYMaxRel = ui::realField("edYMaxRel", 0.1, 99, 0.1, 1);
  edYMinRel = ui::realField("edYMinRel", -99, 3, 0.1, -1);
  cbYMinorGridRel = ui::check("cbYMinorGridRel", QStringLiteral("minor grid"), true);
  auto* vertRel = new QFormLayout(gbVertRel);
  vertRel->addRow(QStringLiteral("YMax"), edYMaxRel);
  vertRel->addRow(QStringLiteral("YMin"), edYMinRel);
  vertRel->addRow(cbYMinorGridRel);

  gbTimeScale = ui::group("gbTimeScale", QStringLiteral("Time Scale"));
  edRpS = ui::intField("edRpS", 1, 32767, 120, false);
  rbTSSec = ui::radio("rbTSSec", QStringLiteral("Sec"), true);
  rbTSmSec = ui::radio("rbTSmSec", QStringLiteral("mSec"));
  auto* units = new QButtonGroup(gbTimeScale);
  units->addButton(rbTSSec);
  units->addButton(rbTSmSec);
  auto* timeScale = new QVBoxLayout(gbTimeScale);
  timeScale->addLayout(ui::captioned(QStringLiteral("Measurments Per Second :"), edRpS));
  auto* unitRow = ui::row({new QLabel(QStringLiteral("Show axis in :")), rbTSSec, rbTSmSec});
  unitRow->addStretch(1);
  timeScale->addLayout(unitRow);
  gbTimeScale->hide();

  btnChangeTitle = ui::button("btnChangeTitle", QStringLiteral("Change Title"));
  btnChangeTitle->hide();

  gbLineGraph = ui::group("gbLineGraph", QStringLiteral("Line Graph"));
  lbCfgGraph = new QListWidget;
  lbCfgGraph->setObjectName(QStringLiteral("lbCfgGraph"));
  lbCfgGraph->setUniformItemSizes(true);
  btnChangeColor = ui::button("btnChangeColor", QStringLiteral("Change Color"));
  auto* lineGraph = new QVBoxLayout(gbLineGraph);
  lineGraph->addWidget(lbCfgGraph, 1);
  lineGraph->addLayout(ui::row({btnChangeColor, nullptr}));

  auto* left = new QVBoxLayout;
  left->addWidget(cbShowGraph);
  left->addWidget(gbHorizontal);
  left->addWidget(gbVertAbs);
  left->addWidget(gbVertRel);
  left->addWidget(gbTimeScale);
  left->addWidget(btnChangeTitle);
  left->addStretch(1);
  auto* layout = new QHBoxLayout(sheet);
  layout->addLayout(left);
  layout->addWidget(gbLineGraph, 1);
  return sheet;
}

QWidget* GraphView::buildPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbDataGraph"));
  Chart1 = new QCustomPlot;
  Chart1->setObjectName(QStringLiteral("Chart1"));
  legend_ = new TGraphLegend(Chart1, styleChart(Chart1));
  setBottomTitleSamples();
  updateLeftTitle();
  // The trigger level of scope mode: a dashed line across the plot at the threshold.
  triggerLine_ = new QCPItemStraightLine(Chart1);
  triggerLine_->setObjectName(QStringLiteral("triggerLine"));
  triggerLine_->setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
  triggerLine_->setClipToAxisRect(true);
  triggerLine_->setAntialiased(false);
  triggerLine_->setVisible(false);

  btnWholeRun = ui::button("btnWholeRun", QStringLiteral("&Whole run"));
  btnWholeRun->setToolTip(
      QStringLiteral("Show the whole run again after zooming (mouse wheel) or panning "
                     "(middle button, or Shift and drag)"));
  lbReadOut = new QLabel;
  lbReadOut->setObjectName(QStringLiteral("lbReadOut"));
  lbReadOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 0, 4, 2);
  bar->addWidget(btnWholeRun);
  bar->addWidget(lbReadOut, 1);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildPickBar());
  layout->addWidget(Chart1, 1);
  layout->addLayout(bar);
  return page;
}

}  // namespace zerin
