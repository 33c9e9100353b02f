// The live graph in the window over simulated meters: the "Graph" sheet (scrolling, automatic
// bottom axis, vertical ranges and units, minor grids, series colours), the legend's check
// boxes and pages, and what a short run draws on the "Data Graph" page.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>

#include "bulk/scope_trace.h"
#include "gui/views/graph_legend.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "gui/views/series_palette.h"
#include "gui/views/series_picture.h"
#include "gui/window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

class WindowGraphTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2);
    ASSERT_EQ(start(), StartupResult::Ready);
  }
  QCustomPlot& chart() { return *control<QCustomPlot>("Chart1"); }
  GraphView& graph() { return *window->graphView; }
  QCPRange x() { return chart().xAxis->range(); }
  QCPRange y() { return chart().yAxis->range(); }
  void expectRange(const QCPRange& r, double lower, double upper) const {
    EXPECT_DOUBLE_EQ(r.lower, lower);
    EXPECT_DOUBLE_EQ(r.upper, upper);
  }
  QDoubleSpinBox* field(const char* name) { return control<QDoubleSpinBox>(name); }
  void fields(double yMinAbs, double yMaxAbs) {
    field("edYMinAbs")->setValue(yMinAbs);
    field("edYMaxAbs")->setValue(yMaxAbs);
  }
  void expectFields(double yMinAbs, double yMaxAbs) {
    EXPECT_DOUBLE_EQ(field("edYMinAbs")->value(), yMinAbs);
    EXPECT_DOUBLE_EQ(field("edYMaxAbs")->value(), yMaxAbs);
  }
  QCheckBox* box(const char* name) { return control<QCheckBox>(name); }
  QColor colour(int g) { return chart().graph(g)->pen().color(); }
  void level(int meter, int ch, double dBm) {
    sim::Signal s;
    s.levelDbm = dBm;
    bridge.meter(meter).setSignal(ch, s);
  }
};

TEST_F(WindowGraphTest, StartUpShowsTheChartAsSetUp) {
  QCustomPlot& chart = this->chart();
  EXPECT_EQ(chart.graphCount(), 48);
  expectRange(x(), 0, 200);
  expectRange(y(), -45, 3);
  EXPECT_FALSE(graph().bottomAxisAutomatic());
  // The boxes are ticked, the grids stay hidden until a box is clicked.
  EXPECT_TRUE(box("cbYminorGrid")->isChecked());
  EXPECT_FALSE(chart.yAxis->grid()->subGridVisible());
  EXPECT_FALSE(chart.xAxis->grid()->subGridVisible());
  EXPECT_EQ(chart.yAxis->grid()->subGridPen().style(), Qt::DotLine);
  EXPECT_EQ(chart.graph(0)->pen().width(), 2);
  auto* title = qobject_cast<QCPTextElement*>(chart.plotLayout()->element(0, 0));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Elmar Data Acquisition"));
  EXPECT_TRUE(chart.legend->visible());
  // Five minor ticks between two major ticks of the power axis.
  QVector<double> ticks;
  QVector<double> subTicks;
  QVector<QString> labels;
  chart.yAxis->ticker()->generate(chart.yAxis->range(), QLocale(), 'g', 6, ticks, &subTicks,
                                  &labels);
  ASSERT_GE(ticks.size(), 2);
  int between = 0;
  for (double t : subTicks) between += t > ticks[0] && t < ticks[1];
  EXPECT_EQ(between, 5);
}

TEST_F(WindowGraphTest, ScrollAndXAxisAutoExcludeEachOther) {
  control<QSpinBox>("edNPoints")->setValue(200);
  struct Case {
    int sampleCount;
    double lower, upper;
  } cases[] = {{500, 300, 500}, {150, 0, 200}};
  for (const Case& c : cases) {
    window->acq.sampleCount = c.sampleCount;
    box("cbXAxisAuto")->setChecked(true);
    EXPECT_FALSE(box("cbGraphScroll")->isChecked());
    EXPECT_TRUE(graph().bottomAxisAutomatic());
    box("cbGraphScroll")->setChecked(true);
    EXPECT_FALSE(box("cbXAxisAuto")->isChecked());
    EXPECT_FALSE(graph().bottomAxisAutomatic());
    expectRange(x(), c.lower, c.upper);
    // Unticking "Scroll" changes nothing else.
    box("cbGraphScroll")->setChecked(false);
    expectRange(x(), c.lower, c.upper);
    EXPECT_FALSE(graph().bottomAxisAutomatic());
  }
  // The automatic axis follows the data at the next redraw.
  for (int i = 0; i <= 42; ++i) chart().graph(3)->addData(i + 1000, -10);
  box("cbXAxisAuto")->setChecked(true);
  chart().replot();
  expectRange(x(), 1000, 1042);
}

TEST_F(WindowGraphTest, TheVerticalRangeIsAppliedOnLeavingTheSheetAlsoWhollyAboveTheOldOne) {
  window->pcSetup->setCurrentWidget(window->tbSetupGraph);
  fields(10, 20);  // entirely above -45..3
  expectRange(y(), -45, 3);
  window->pcSetup->setCurrentWidget(window->tbSetupOther);
  expectRange(y(), 10, 20);
  fields(-80, -60);  // entirely below
  graph().applyVerticalRange();
  expectRange(y(), -80, -60);

  // Relative mode takes the relative group; leaving the Setup page also applies it.
  named<QRadioButton>(*window, "cbGraphRel")->setChecked(true);
  window->pcSetup->setCurrentWidget(window->tbSetupMeasurement);
  field("edYMinRel")->setValue(-2.5);
  field("edYMaxRel")->setValue(0.5);
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  expectRange(y(), -2.5, 0.5);
  // The relative fields accept only their ranges.
  field("edYMaxRel")->setValue(150);
  field("edYMinRel")->setValue(-150);
  EXPECT_DOUBLE_EQ(field("edYMaxRel")->value(), 99);
  EXPECT_DOUBLE_EQ(field("edYMinRel")->value(), -99);
}

TEST_F(WindowGraphTest, TheUnitSwitchSwapsTheRangesOfTheSelectedMode) {
  expectFields(-45, 3);
  control<QRadioButton>("rbmW")->setChecked(true);
  expectFields(0, 3);
  expectRange(y(), 0, 3);
  EXPECT_DOUBLE_EQ(graph().ranges().AYMax, 3);
  EXPECT_DOUBLE_EQ(graph().ranges().AYmin, -45);
  fields(0.5, 2);  // typed while mW is shown: kept as the mW range at the next switch
  control<QRadioButton>("rbdBm")->setChecked(true);
  expectFields(-45, 3);
  expectRange(y(), -45, 3);
  EXPECT_DOUBLE_EQ(graph().ranges().AYLmin, 0.5);
  EXPECT_DOUBLE_EQ(graph().ranges().AYLMax, 2);
  // The relative pair was not touched.
  EXPECT_DOUBLE_EQ(field("edYMaxRel")->value(), graph().ranges().RYmax);
  EXPECT_DOUBLE_EQ(field("edYMinRel")->value(), graph().ranges().RYmin);
}

TEST_F(WindowGraphTest, AGroupLeftShowingMilliwattsIsNotMixedUpWithTheDbmPair) {
  // mW in relative mode, then back to absolute, then dBm (as unticking "Scope Mode" does): the
  // absolute group still shows the dBm pair, so neither pair may change.
  named<QRadioButton>(*window, "cbGraphRel")->setChecked(true);
  control<QRadioButton>("rbmW")->setChecked(true);
  EXPECT_DOUBLE_EQ(field("edYMaxRel")->value(), graph().ranges().RYLmax);
  named<QRadioButton>(*window, "cbGraphAbs")->setChecked(true);
  control<QRadioButton>("rbdBm")->setChecked(true);
  expectFields(-45, 3);
  EXPECT_DOUBLE_EQ(graph().ranges().AYLmin, 0);
  EXPECT_DOUBLE_EQ(graph().ranges().AYLMax, 3);
  control<QRadioButton>("rbmW")->setChecked(true);
  expectFields(0, 3);
}

TEST_F(WindowGraphTest, OnlyTheAbsoluteBoxDecidesTheVerticalMinorGrid) {
  QCPGrid& grid = *chart().yAxis->grid();
  struct Case {
    bool absTicked, relTicked;
    const char* clicked;
  } cases[] = {{false, true, "cbYMinorGridRel"},
               {false, false, "cbYMinorGridRel"},
               {true, false, "cbYMinorGridRel"},
               {true, true, "cbYminorGrid"},
               {false, true, "cbYminorGrid"}};
  for (const Case& c : cases) {
    box("cbYminorGrid")->setChecked(c.absTicked);
    box("cbYMinorGridRel")->setChecked(c.relTicked);
    grid.setSubGridVisible(!c.absTicked);
    // A click toggles the box first; set it so that the click lands on the wanted state.
    QCheckBox* clicked = box(c.clicked);
    clicked->setChecked(!clicked->isChecked());
    clicked->click();
    EXPECT_EQ(grid.subGridVisible(), c.absTicked) << c.absTicked << c.relTicked;
  }
  // The programmatic state of a box changes nothing; the bottom box has its own grid.
  const bool shown = grid.subGridVisible();
  box("cbYminorGrid")->setChecked(!box("cbYminorGrid")->isChecked());
  EXPECT_EQ(grid.subGridVisible(), shown);
  box("cbXMinorGrid")->click();
  EXPECT_EQ(chart().xAxis->grid()->subGridVisible(), box("cbXMinorGrid")->isChecked());
}

TEST_F(WindowGraphTest, ChangeColorAsksTheDialogAndTheListDrawsInTheSeriesColours) {
  window->show();
  window->pcSetup->setCurrentWidget(window->tbSetupGraph);
  QCoreApplication::processEvents();  // the sheet laid out in its scroll area
  QListWidget& list = *control<QListWidget>("lbCfgGraph");
  const QColor before = colour(1);

  list.clearSelection();
  prompts.colors = {0x0000ff};
  control<QPushButton>("btnChangeColor")->click();  // nothing selected: no dialog
  EXPECT_EQ(prompts.colors.size(), 1u);
  EXPECT_EQ(colour(1), before);

  list.setCurrentRow(1);
  control<QPushButton>("btnChangeColor")->click();
  EXPECT_EQ(colour(1), QColor(0, 0, 255));
  EXPECT_EQ(chart().graph(1)->pen().width(), 2);
  control<QPushButton>("btnChangeColor")
      ->click();  // cancelled (no colour scripted): the colour stays
  EXPECT_EQ(colour(1), QColor(0, 0, 255));

  prompts.colors = {0x00a000};
  const QRect row2 = list.visualItemRect(list.item(2));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row2.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row2.center());
  EXPECT_EQ(colour(2), QColor(0, 160, 0));

  // Entry 1's swatch is blue, entry 2's green, entry 3's its own colour: every pixel of each
  // swatch is its series' colour, whatever font the text is drawn in.
  list.clearSelection();
  const QImage image = list.viewport()->grab().toImage();
  const auto swatchIs = [&](int row, QColor c) {
    const QRect r = GraphView::lineGraphSwatch(list.visualItemRect(list.item(row)));
    if (r.width() < 4 || r.height() < 4) return false;
    for (int py = r.top(); py <= r.bottom(); ++py)
      for (int px = r.left(); px <= r.right(); ++px)
        if (image.pixelColor(px, py) != c) return false;
    return true;
  };
  EXPECT_TRUE(swatchIs(1, QColor(0, 0, 255)));
  EXPECT_TRUE(swatchIs(2, QColor(0, 160, 0)));
  EXPECT_TRUE(swatchIs(3, colour(3)));
  EXPECT_FALSE(swatchIs(3, QColor(0, 0, 255)) || swatchIs(3, QColor(0, 160, 0)));
}

TEST_F(WindowGraphTest, LegendCheckBoxesHideAndShowTheirSeriesAndLongLegendsScroll) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QCustomPlot& chart = this->chart();
  TGraphLegend& legend = graph().legend();
  chart.replot();
  ASSERT_EQ(legend.listed().size(), 48u);

  QCPGraph* series = chart.graph(1);
  const QPoint box = legend.checkBoxCentre(series);
  ASSERT_FALSE(box.isNull());
  QTest::mouseClick(&chart, Qt::LeftButton, {}, box);
  EXPECT_FALSE(series->visible());
  chart.replot();
  QTest::mouseClick(&chart, Qt::LeftButton, {}, legend.checkBoxCentre(series));
  EXPECT_TRUE(series->visible());

  // A chart too low for 48 entries shows a page of them and scrolls.
  window->resize(770, 400);
  QApplication::processEvents();
  chart.replot();
  const int page = legend.pageSize();
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 48);
  EXPECT_EQ(legend.pageText(), QStringLiteral("1-%1 of 48").arg(page));
  EXPECT_TRUE(legend.checkBoxCentre(chart.graph(page)).isNull());
  legend.scroll(5);
  chart.replot();
  EXPECT_EQ(legend.first(), 5);
  EXPECT_FALSE(legend.checkBoxCentre(chart.graph(page)).isNull());
  EXPECT_TRUE(legend.checkBoxCentre(chart.graph(0)).isNull());
  legend.scroll(1000);  // held at the last page
  chart.replot();
  EXPECT_EQ(legend.first(), 48 - page);
  // The wheel over the legend scrolls back.
  const QPoint over = legend.checkBoxCentre(chart.graph(47));
  QWheelEvent wheel(over, chart.mapToGlobal(over), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  chart.replot();
  EXPECT_EQ(legend.first(), 48 - page - 3);
}

TEST_F(WindowGraphTest, MouseZoomAndItsUndo) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QCustomPlot& chart = this->chart();
  chart.replot();
  const QRect plot = chart.axisRect()->rect();
  const QPoint from = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 4);
  const QPoint to = plot.topLeft() + QPoint(plot.width() / 2, plot.height() / 2);
  QTest::mousePress(&chart, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
  EXPECT_GT(x().lower, 0);
  EXPECT_LT(x().upper, 200);
  EXPECT_GT(y().lower, -45);
  EXPECT_LT(y().upper, 3);
  QTest::mouseDClick(&chart, Qt::LeftButton, {}, to);
  expectRange(x(), 0, 200);
  expectRange(y(), -45, 3);
}

// A short run, then the "Data Graph" page as the operator sees it: each series' colour lies
// along its line, at its level.
TEST_F(WindowGraphTest, ARunDrawsEachSeriesInItsColourAtItsLevel) {
  struct Line {
    int slot;
    double dBm;
    uint32_t rgb;
  } lines[] = {{0, -10, 0x00a000}, {1, -30, 0xc000c0}, {24, -20, 0x0060ff}};
  // Every other channel lies low, out of the way of the three lines.
  for (int g = 0; g < 48; ++g) level(g / 24, g % 24, -40);
  for (const Line& l : lines) {
    level(l.slot / 24, l.slot % 24, l.dBm);
    control<QListWidget>("lbCfgGraph")->setCurrentRow(l.slot);
    prompts.colors = {l.rgb};
    graph().btnChangeColorClick();
  }
  control<QSpinBox>("edNPoints")->setValue(40);
  window->StartRun();
  for (int i = 0; i < 30; ++i) {
    clock.advanceMillis(500);
    window->run->timerAcqTimer();
  }
  window->imSTOPMouseDown();
  ASSERT_EQ(window->acq.sampleCount, 31);

  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QApplication::processEvents();
  chart().replot();
  const QImage image = window->tbDataGraph->grab().toImage();
  if (const char* out = std::getenv("ZERIN_WINDOW_PICTURE")) window->grab().save(out);

  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           60;
  };
  QCustomPlot& chart = this->chart();
  for (const Line& l : lines) {
    const QColor want = QColor::fromRgb(l.rgb);
    int found = 0;
    for (int sample = 3; sample <= 27; sample += 4) {
      const int px = qRound(chart.xAxis->coordToPixel(sample));
      const QPoint at =
          chart.mapTo(window->tbDataGraph, QPoint(px, qRound(chart.yAxis->coordToPixel(l.dBm))));
      bool here = false;
      for (int dy = -3; dy <= 3 && !here; ++dy)
        here = near(image.pixelColor(at.x(), at.y() + dy), want);
      found += here;
      // Away from its level the colour is not drawn.
      const QPoint away = chart.mapTo(window->tbDataGraph,
                                      QPoint(px, qRound(chart.yAxis->coordToPixel(l.dBm + 5))));
      EXPECT_FALSE(near(image.pixelColor(away), want)) << l.slot << " at " << sample;
    }
    EXPECT_EQ(found, 7) << "slot " << l.slot;
  }
}

// "XAxis Auto" over a long series: the round of small steps draws the series into a picture
// that then stands for them, and each pixel column shows the lowest and the highest value that
// fall into it, not a value in between and not a value of another column.
TEST_F(WindowGraphTest, ARedrawRoundDrawsEachColumnsLowestAndHighestValue) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  box("cbXAxisAuto")->click();
  QCustomPlot& chart = this->chart();
  const QColor pen(0, 0, 255);
  chart.graph(0)->setPen(QPen(pen, 2));
  WindowGraphSink& sink = graph().liveSink();
  for (int n = 0; n < 6000; ++n) sink.addPoint(0, n, n == 1000 ? -35 : n == 3000 ? -5 : -20);
  sink.redrawSoon();
  for (int i = 0; i < 1000 && sink.drawing(); ++i) QTest::qWait(1);
  ASSERT_FALSE(sink.drawing());
  EXPECT_TRUE(sink.picture()->stoodIn());
  expectRange(x(), 0, 5999);

  const QImage image = chart.grab().toImage();
  const auto drawnNear = [&](double sample, double dBm) {
    const int px = qRound(chart.xAxis->coordToPixel(sample));
    const int py = qRound(chart.yAxis->coordToPixel(dBm));
    for (int dy = -2; dy <= 2; ++dy)
      if (image.pixelColor(px, py + dy) == pen) return true;
    return false;
  };
  struct Case {
    double sample, dBm;
    bool drawn;
  } cases[] = {{3000, -5, true},   {1000, -35, true}, {2000, -20, true},  {2000, -5, false},
               {3000, -35, false}, {1000, -5, false}, {4500, -30, false}, {5990, -20, true}};
  for (const Case& c : cases)
    EXPECT_EQ(drawnNear(c.sample, c.dBm), c.drawn) << c.sample << " at " << c.dBm << " dBm";
}

// A run longer than a series keeps: its older points are reduced to the least and most of
// each few, so the whole run still spans the bottom axis and no drop or peak is lost, however
// early or late it came; the series stays in order and within its room.
TEST_F(WindowGraphTest, ALongRunKeepsItsWholeSpanAndItsExtremesWhenReduced) {
  WindowGraphSink& sink = graph().liveSink();
  constexpr int kPoints = 5 * WindowGraphSink::kMaxPoints;
  struct Spike {
    int at;
    double dBm;
  };
  const Spike spikes[] = {{5, -35}, {1234, -2}, {kPoints / 2, -40}, {kPoints - 100, -1}};
  for (int n = 0; n < kPoints; ++n) {
    double v = -20 + 0.01 * (n % 7);
    for (const Spike& s : spikes)
      if (s.at == n) v = s.dBm;
    sink.addPoint(0, n, v);
  }
  const auto data = chart().graph(0)->data();
  EXPECT_LE(data->size(), WindowGraphSink::kMaxPoints);
  double before = -1;
  bool ordered = true;
  for (auto p = data->constBegin(); p != data->constEnd(); ++p) {
    ordered = ordered && p->key > before;
    before = p->key;
  }
  EXPECT_TRUE(ordered);
  for (const Spike& s : spikes) {
    bool kept = false;
    for (auto p = data->constBegin(); p != data->constEnd(); ++p)
      kept = kept || (p->key == s.at && p->value == s.dBm);
    EXPECT_TRUE(kept) << "the spike at " << s.at;
  }
  double lower = 0, upper = 0;
  ASSERT_TRUE(sink.wholeRunRange(lower, upper));
  EXPECT_LE(lower, 8) << "the run's beginning";
  EXPECT_EQ(upper, kPoints - 1);
}

TEST(SeriesPaletteTest, TwentyFourDistinctColoursAShadePerMeterRepeatingEveryFourMeters) {
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
  };
  for (int a = 0; a < kPaletteHues; ++a)
    for (int b = a + 1; b < kPaletteHues; ++b)
      EXPECT_GT(distance(seriesPaletteColour(a), seriesPaletteColour(b)), 40) << a << " " << b;
  for (int c = 0; c < kPaletteHues; ++c) {
    // The next meter: the same hue, another shade; four meters on, the same colour again.
    EXPECT_NEAR(seriesPaletteColour(c + 24).hsvHue(), seriesPaletteColour(c).hsvHue(), 3) << c;
    EXPECT_NE(seriesPaletteColour(c + 24), seriesPaletteColour(c));
    EXPECT_EQ(seriesPaletteColour(c + 96), seriesPaletteColour(c));
  }
}

// Every colour of a full rack reads on the chart's white: dark enough, strong, and neither
// yellow nor cyan.
TEST(SeriesPaletteTest, EveryColourOfAFullRackReadsOnWhite) {
  for (int g = 0; g < 16 * 24; ++g) {
    const QColor c = seriesPaletteColour(g);
    EXPECT_GE(contrastOnWhite(c), kPaletteContrast) << g;
    EXPECT_GE(c.hsvSaturation(), 150) << g << " is pale";
    const int hue = c.hsvHue();
    EXPECT_FALSE(hue >= 45 && hue <= 75) << g << " is yellow";
    EXPECT_FALSE(hue >= 165 && hue <= 200) << g << " is cyan";
  }
}

TEST_F(WindowGraphTest, AxisTitlesFollowTheModeTheUnitAndWhatTheBottomAxisCounts) {
  struct Case {
    bool relative, milliWatt;
    const char* left;
  } cases[] = {{false, false, "Power (dBm)"},
               {false, true, "Power (mW)"},
               {true, false, "Relative power (dB)"},
               {true, true, "Relative power (ratio)"}};
  for (const Case& c : cases) {
    graph().setMode(c.relative, c.milliWatt);
    EXPECT_EQ(chart().yAxis->label(), QLatin1String(c.left));
  }
  EXPECT_EQ(chart().xAxis->label(), QStringLiteral("Sample number"));
  ScopeOptions scope;
  scope.milliseconds = true;
  graph().showScopeTrigger(scope);
  EXPECT_EQ(chart().xAxis->label(), QStringLiteral("Time (ms)"));
  graph().setBottomTitleTime(QStringLiteral("minutes"));
  EXPECT_EQ(chart().xAxis->label(), QStringLiteral("Time (minutes)"));
  graph().showSeriesInUse();  // a live run starts
  EXPECT_EQ(chart().xAxis->label(), QStringLiteral("Sample number"));
}

// Scope mode draws the trigger threshold across the plot, in the unit of the trace; a live run
// and leaving scope mode take it away.
TEST_F(WindowGraphTest, TheTriggerLevelIsALineAtTheThreshold) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QCPItemStraightLine* line = graph().triggerLine();
  EXPECT_FALSE(line->visible());
  ScopeOptions scope;
  scope.threshold = -12.5;
  graph().showScopeTrigger(scope);
  chart().replot();
  ASSERT_TRUE(line->visible());
  EXPECT_DOUBLE_EQ(line->point1->value(), -12.5);
  EXPECT_DOUBLE_EQ(line->point2->value(), -12.5);
  // Drawn at the threshold's height across the plot, nowhere else.
  const QImage image = chart().grab().toImage();
  const int row = qRound(chart().yAxis->coordToPixel(-12.5));
  const QRect plot = chart().axisRect()->rect();
  const auto redIn = [&](int py) {
    int n = 0;
    for (int px = plot.left(); px < plot.right(); ++px)
      n += image.pixelColor(px, py).red() > 200 && image.pixelColor(px, py).green() < 60;
    return n;
  };
  EXPECT_GT(redIn(row) + redIn(row - 1) + redIn(row + 1), plot.width() / 3);
  EXPECT_EQ(redIn(qRound(chart().yAxis->coordToPixel(-30))), 0);
  graph().showScopeControls(false);
  EXPECT_FALSE(line->visible());
}

TEST_F(WindowGraphTest, WheelZoomAndPanThenWholeRunShowsTheWholeRunAgain) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QCustomPlot& chart = this->chart();
  for (int n = 0; n < 500; ++n) chart.graph(0)->addData(n, -20);
  chart.replot();
  const QPoint centre = chart.axisRect()->rect().center();
  QWheelEvent wheel(centre, chart.mapToGlobal(centre), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  EXPECT_LT(x().size(), 200 * 0.7);
  EXPECT_LT(y().size(), 48 * 0.7);
  EXPECT_GT(x().lower, 0);
  // Shift and drag to the right: the view moves towards earlier samples.
  const QCPRange zoomed = x();
  QTest::mousePress(&chart, Qt::LeftButton, Qt::ShiftModifier, centre);
  const QPoint to = centre + QPoint(40, 20);
  QMouseEvent move(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::ShiftModifier);
  QApplication::sendEvent(&chart, &move);
  QTest::mouseRelease(&chart, Qt::LeftButton, Qt::ShiftModifier, to);
  EXPECT_LT(x().lower, zoomed.lower);
  EXPECT_NEAR(x().size(), zoomed.size(), 1e-9);

  auto* whole = control<QPushButton>("btnWholeRun");
  EXPECT_FALSE(whole->toolTip().isEmpty());
  EXPECT_NE(whole->focusPolicy() & Qt::TabFocus, 0);
  whole->click();
  expectRange(x(), 0, 499);
  expectRange(y(), -45, 3);
}

// "Whole run" during a scrolling run keeps the whole run in view as it grows; a zoom holds
// where it is while the run goes on; "Scroll" follows the run's window again.
TEST_F(WindowGraphTest, WholeRunShowsTheWholeRunWhileTheRunGoesOn) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  setPeriodMs(100);
  window->imSTARTMouseDown();
  const auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMillis(100);
      window->run->timerAcqTimer();
    }
    graph().liveSink().flush();
  };
  cycles(499);
  expectRange(x(), 299, 499);
  control<QPushButton>("btnWholeRun")->click();
  cycles(100);
  expectRange(x(), 0, 599);
  // The wheel: the view stays where the operator put it.
  const QPoint centre = chart().axisRect()->rect().center();
  QWheelEvent wheel(centre, chart().mapToGlobal(centre), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart(), &wheel);
  const QCPRange zoomed = x();
  cycles(50);
  EXPECT_DOUBLE_EQ(x().lower, zoomed.lower);
  EXPECT_DOUBLE_EQ(x().upper, zoomed.upper);
  box("cbGraphScroll")->setChecked(false);
  box("cbGraphScroll")->setChecked(true);
  cycles(1);
  expectRange(x(), 450, 650);
  window->imSTOPMouseDown();
}

// At hundreds of channels the operator picks what is drawn: a meter, channel numbers, the
// channels failing a limit (offered once limits are watched); the legend lists what is drawn.
TEST_F(WindowGraphTest, ThePickDecidesWhichSeriesAreDrawnAndListed) {
  control<QLineEdit>("edChannelList")->setText(QStringLiteral("1-48"));
  control<QPushButton>("btnTickListed")->click();
  auto* meter = control<QComboBox>("cbDrawMeter");
  auto* numbers = control<QLineEdit>("edDrawChannels");
  const auto drawn = [&]() {
    std::vector<int> ids;
    for (int g = 0; g < chart().graphCount(); ++g)
      if (chart().graph(g)->visible()) ids.push_back(g);
    return ids;
  };
  const auto range = [](int first, int last) {
    std::vector<int> ids;
    for (int g = first; g <= last; ++g) ids.push_back(g);
    return ids;
  };
  auto* failing = qobject_cast<QStandardItemModel*>(meter->model())->item(meter->count() - 1);
  EXPECT_FALSE(failing->isEnabled()) << "no limits watched";
  struct Case {
    int meterIndex;  // 0 all, 1 + d meter d, last failing a limit
    const char* numbers;
    std::vector<int> drawn;
  } cases[] = {
      {0, "", range(0, 47)},        {1, "", range(0, 23)}, {2, "", range(24, 47)},
      {0, "3-5,40", {2, 3, 4, 39}}, {2, "3-5,40", {39}},   {0, "nonsense", {2, 3, 4, 39}},
      {0, "", range(0, 47)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.meterIndex << " " << c.numbers);
    meter->setCurrentIndex(c.meterIndex);
    numbers->setText(QLatin1String(c.numbers));
    emit numbers->editingFinished();
    EXPECT_EQ(drawn(), c.drawn);
    EXPECT_EQ(graph().legend().listed().size(), c.drawn.size());
  }
  graph().setFailingLimit([](int g) { return g == 7 || g == 30; });
  EXPECT_TRUE(failing->isEnabled());
  meter->setCurrentIndex(meter->count() - 1);
  EXPECT_EQ(drawn(), (std::vector<int>{7, 30}));
  EXPECT_EQ(control<QLabel>("lbDrawn")->text(), QStringLiteral("2 of 48 channels drawn"));
}

// Above the sample numbers, the time of those samples: elapsed since the run's first sample, or
// the clock's time the data table holds for them.
TEST_F(WindowGraphTest, TheTopAxisShowsElapsedOrClockTimeAtTheSampleNumbers) {
  setPeriodMs(250);
  window->imSTARTMouseDown();
  for (int i = 0; i < 300; ++i) {
    clock.advanceMillis(250);
    window->run->timerAcqTimer();
  }
  window->imSTOPMouseDown();
  const auto elapsed = [&](int n) { return window->dataTable.time(n) - window->dataTable.time(0); };
  EXPECT_EQ(graph().timeAxis(), GraphView::TimeAxis::Elapsed);
  EXPECT_EQ(control<QComboBox>("cbTimeAxis")->currentIndex(),
            static_cast<int>(GraphView::TimeAxis::Elapsed));
  EXPECT_TRUE(graph().topAxisShown());
  EXPECT_EQ(graph().sampleTimeLabel(0), QStringLiteral("0 s"));
  EXPECT_EQ(graph().sampleTimeLabel(2), QStringLiteral("%1 s").arg(elapsed(2) / 1000.0));
  EXPECT_EQ(graph().sampleTimeLabel(3), QStringLiteral("%1 s").arg(elapsed(3) / 1000.0));
  const int m = elapsed(280) / 1000;
  EXPECT_EQ(graph().sampleTimeLabel(280),
            QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0')));
  EXPECT_EQ(graph().sampleTimeLabel(2.5), QString()) << "between samples";
  EXPECT_EQ(graph().sampleTimeLabel(5000), QString()) << "beyond the run";
  control<QComboBox>("cbTimeAxis")->setCurrentIndex(2);
  EXPECT_EQ(graph().sampleTimeLabel(100),
            QString::fromStdString(window->dataTable.timeText(100)).left(8));
  control<QComboBox>("cbTimeAxis")->setCurrentIndex(0);
  EXPECT_FALSE(graph().topAxisShown());
  EXPECT_EQ(graph().sampleTimeLabel(100), QString());
  // A time along the bottom already (bulk view, scope): no second one on top.
  control<QComboBox>("cbTimeAxis")->setCurrentIndex(1);
  graph().setBottomTitleTime(QStringLiteral("seconds"));
  EXPECT_FALSE(graph().topAxisShown());
  EXPECT_EQ(graph().sampleTimeLabel(100), QString());
}

// The read-out names the channel, the sample (and its time: the stamp the data table holds for
// a live sample, the axis value on a time axis) and the value of the point under the pointer,
// and nothing away from the points.
TEST_F(WindowGraphTest, TheReadOutNamesThePointUnderThePointer) {
  window->show();
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  QCustomPlot& chart = this->chart();
  chart.graph(2)->addData({40, 100, 160}, {-30, -20.25, -10});
  chart.replot();
  const QPoint at(qRound(chart.xAxis->coordToPixel(100)),
                  qRound(chart.yAxis->coordToPixel(-20.25)) + 2);
  QTest::mouseMove(&chart, at);
  EXPECT_EQ(control<QLabel>("lbReadOut")->text(), QStringLiteral("CH3  sample 100  -20.250 dBm"));
  EXPECT_EQ(graph().readOutAt(at + QPoint(0, 40)), QString());
  // Just right or left of the point is as near as on it.
  for (int dx : {-1, 1})
    EXPECT_EQ(graph().readOutAt(at + QPoint(dx, 0)), QStringLiteral("CH3  sample 100  -20.250 dBm"))
        << dx;
  // A live sample the data table holds: its time stamp too.
  window->dataTable.setRowCount(101);
  window->dataTable.setTime(100, ((12 * 60 + 34) * 60 + 56) * 1000 + 789);
  EXPECT_EQ(graph().readOutAt(at),
            QStringLiteral("CH3  sample 100  time 12:34:56.789  -20.250 dBm"));
  graph().setBottomTitleTime(QStringLiteral("s"));
  EXPECT_EQ(graph().readOutAt(at), QStringLiteral("CH3  sample 2  time 100 s  -20.250 dBm"));
  graph().setMode(true, false);
  EXPECT_EQ(graph().readOutAt(at), QStringLiteral("CH3  sample 2  time 100 s  -20.250 dB"));
}

}  // namespace
}  // namespace zerin
