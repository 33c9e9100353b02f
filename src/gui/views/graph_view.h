// GraphView: the live graph of the window. It owns the "Graph" setup sheet (horizontal axis,
// the two vertical groups, the "Line Graph" list, the scope time scale) and the "Data Graph"
// page with the chart Chart1 and its legend, and everything they decide together: the vertical
// range of the measurement mode and unit, the remembered ranges per mode and unit, scrolling
// and the automatic bottom axis, the minor grids, the series colours (the palette where the
// settings hold none), the axis titles, the mouse zoom, the wheel zoom and drag pan with their
// "Whole run" reset, the read-out of the point under the pointer, the scope trigger line and the
// live run's graph sink.
//
// The window places sheet() and page() in its page controls, tells the view the measurement
// mode and unit (setMode) and asks it for what a cycle, a scope pass or "Save Setup" needs.
// Controls keep their object names; the window and tests find them by those names.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/settings.h"

class QCPItemStraightLine;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QWheelEvent;
class QDoubleSpinBox;
class QGroupBox;
class QListWidget;
class QPainter;
class QPushButton;
class QRadioButton;
class QRect;
class QSpinBox;
class QWidget;

namespace zerin {

class Acquisition;
class ChannelMap;
class TGraphLegend;
class WindowBulkSink;
class WindowGraphSink;
struct CycleOptions;
struct ScopeOptions;

// The vertical ranges remembered per mode and unit (saved with the settings).
struct GraphRanges {
  double AYMax = 3, AYmin = -45;  // absolute, dBm
  double AYLMax = 3, AYLmin = 0;  // absolute, mW
  double RYmax = 3, RYmin = -3;   // relative, dBm selected
  double RYLmax = 3, RYLmin = 0;  // relative, mW selected
};

// A range of the bottom axis, in samples (live) or in the bulk view's time unit.
struct BottomRange {
  double lower = 0, upper = 0;
};

class GraphView final : public QObject {
  Q_OBJECT

 public:
  // Where an entry of the "Line Graph" list drawn in `row` shows its series' colour as a
  // swatch: a square at the left, as high as the row less a margin.
  static QRect lineGraphSwatch(const QRect& row);

  // `channels` names the series and says which are in use; `acq` gives the live sample count
  // that "Scroll" starts its window at. Both outlive the view.
  GraphView(const ChannelMap& channels, const Acquisition& acq, QObject* parent = nullptr);
  ~GraphView() override;

  // The "Graph" setup sheet (tbSetupGraph) and the "Data Graph" page (tbDataGraph).
  QWidget* sheet() const { return sheet_; }
  QWidget* page() const { return page_; }

  // ---- start-up ----
  // The chart's colours and the bottom axis over "# of points", manual.
  void prepareChart();
  // After the settings load: the vertical range applied, both minor grids hidden whatever
  // their boxes show, the bottom axis as "XAxis Auto" says.
  void setUp();

  // ---- settings ----
  // The [Graph] keys and the scope time scale: fields, boxes and the remembered ranges.
  void loadSettings(const Settings& s);
  // The same keys and the series colours; ranges typed into the fields are kept first.
  void saveSettings(Settings& s);
  GraphRanges ranges() const { return ranges_; }
  // The remembered ranges; each vertical group shows the pair of the unit it shows (the dBm
  // pairs from start-up until a unit switch).
  void setRanges(const GraphRanges& r);

  // ---- measurement mode and unit ----
  // Shows the vertical group of the mode. A change of unit swaps the pair the group of the
  // mode shows (the other group keeps what it shows) and applies the vertical range.
  void setMode(bool relative, bool milliWatt);
  // The vertical range of the mode from its group's fields (leaving the sheet, a unit switch).
  void applyVerticalRange();
  void setPowerMinorGrid(bool visible);

  // ---- what runs read ----
  void takeCycleOptions(CycleOptions& o) const;
  void takeScopeOptions(ScopeOptions& o) const;

  // ---- bottom axis ----
  bool bottomAxisAutomatic() const { return bottomAxisAutomatic_; }
  void setBottomAxisAutomatic(bool on);
  // Automatic exactly when "XAxis Auto" is ticked.
  void bottomAxisAsSheet();
  BottomRange bottomRange() const;

  // ---- modes ----
  // Scope mode hides "Show Graph" and shows the "Time Scale" group; the other modes the reverse.
  void showScopeControls(bool scope);
  // "Time Scale" is locked while a scope pass reads it.
  void setTimeScaleEnabled(bool enabled);

  // ---- series ----
  // One series per channel slot in `colours` (a slot without one gets the default colour),
  // the "Line Graph" list, and the legend.
  void buildSeries(const std::vector<SeriesColor>& colours);
  // The legend lists the series of the slots in use, in slot order, each in its colour.
  void syncLegend();
  // A run starts: every series empty, those of slots not in use hidden and out of the legend.
  void showSeriesInUse();
  void clearSeries();
  std::vector<SeriesColor> seriesColours() const;

  // The live run's graph sink, and a sink for the bulk view and scope traces on this chart
  // (a range it sets turns the automatic bottom axis off).
  WindowGraphSink& liveSink() { return *liveSink_; }
  std::unique_ptr<WindowBulkSink> bulkSink();
  TGraphLegend& legend() const { return *legend_; }

  // ---- axis titles and marks ----
  // The bottom axis counts samples (live runs) or shows time ("Time (<unit>)").
  void setBottomTitleSamples();
  void setBottomTitleTime(const QString& unit);
  // A scope pass: time in its unit along the bottom, the trigger level across the plot.
  void showScopeTrigger(const ScopeOptions& o);
  void hideTrigger();
  // The trigger level line (hidden outside scope mode).
  QCPItemStraightLine* triggerLine() const { return triggerLine_; }
  // The read-out of the point nearest `pos` (chart coordinates) within a few pixels, empty when
  // none is near: "CH<n>  sample <i>  [time <t> <unit>]  <value> <unit>".
  QString readOutAt(const QPoint& pos) const;
  // The time stamp of live sample `n` as the data table holds it ("hh:mm:ss.zzz"), empty when
  // the table no longer holds it; the read-out of a live point names it.
  std::function<std::string(int n)> sampleTime;
  // The same stamp in milliseconds since midnight, -1 when the table does not hold it: the top
  // axis shows it as elapsed or clock time.
  std::function<int(int n)> sampleMillis;

  // ---- the time above the sample numbers ----
  enum class TimeAxis { SamplesOnly, Elapsed, Clock };
  void setTimeAxis(TimeAxis axis);
  TimeAxis timeAxis() const { return topAxis_; }
  // The top axis shows times (a live run's sample numbers along the bottom, a time chosen).
  bool topAxisShown() const;
  // The top axis' label at sample `sample` (empty off a whole sample or where none is held).
  QString sampleTimeLabel(double sample) const;
  // A new run: elapsed time counts from its sample 0 again.
  void resetTimeOrigin();

  // ---- which series are drawn ----
  // A series is drawn when its slot is in use and the operator's pick (the meter, the channel
  // numbers, the channels failing a limit) takes it; only drawn series are in the legend.
  bool drawn(int g) const;
  // Whether slot g fails a limit now; the pick "Failing a limit" is offered once this is set.
  void setFailingLimit(std::function<bool(int g)> failing);
  // The limits' verdicts changed: the pick by failing channels follows.
  void limitsChanged();

  // ---- zoom and pan ----
  // Both axes scaled by `factor` (below 1 zooms in) about the value under `pos`.
  void zoomAt(const QPoint& pos, double factor);
  // Both axes moved by the distance from `from` to `to` (chart coordinates).
  void panBy(const QPoint& from, const QPoint& to);
  // The whole run in view: the bottom axis over every shown point (over "# of points" when
  // there are none) and the vertical range of the mode and unit.
  void showWholeRun();

 signals:
  // A left double click on the chart, before the chart undoes a mouse zoom.
  void chartDoubleClicked();

 public slots:
  // "Change Color" and a double click on an entry of the "Line Graph" list.
  void btnChangeColorClick();
  // Back to the ranges of before the mouse zoom.
  void UndoZoom();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TLineGraphDelegate;
  QWidget* buildSheet();
  QWidget* buildPage();
  void connectControls();
  void cbGraphScrollClick();
  void cbXAxisAutoClick();
  void cbXMinorGridClick();
  void cbYminorGridClick();
  // Draws entry `index` of the "Line Graph" list: a swatch and the text in the colour of series
  // `index`.
  void lbCfgGraphDrawItem(QPainter* painter, const QRect& rect, int index, bool selected) const;
  void switchUnit(bool toMw);
  void keepTypedRanges();
  // The bottom axis follows the data while it is automatic and not zoomed.
  void followData();
  // The ranges of before a zoom or pan, the first since the last reset.
  void rememberRangesBeforeZoom();
  void updateLeftTitle();
  // Wheel, pan and pointer events over the plot; true when taken.
  bool chartMouseEvent(QEvent* event);
  // The bar above the chart: what is drawn and what the top axis shows (graph_pick.cpp).
  QWidget* buildPickBar();
  void fillPickMeters();
  void showFailingChoice();
  bool picked(int g) const;
  void applyPick();
  void showDrawn();
  void showTopAxis();

  const ChannelMap& channels_;
  const Acquisition& acq_;
  QWidget* sheet_ = nullptr;
  QWidget* page_ = nullptr;

  // ---- the "Graph" sheet ----
  QCheckBox* cbShowGraph = nullptr;
  QGroupBox* gbHorizontal = nullptr;
  QSpinBox* edNPoints = nullptr;
  QCheckBox* cbGraphScroll = nullptr;
  QCheckBox* cbXAxisAuto = nullptr;
  QCheckBox* cbXMinorGrid = nullptr;
  QGroupBox* gbVertAbs = nullptr;
  QDoubleSpinBox* edYMaxAbs = nullptr;
  QDoubleSpinBox* edYMinAbs = nullptr;
  QCheckBox* cbYminorGrid = nullptr;
  QGroupBox* gbVertRel = nullptr;
  QDoubleSpinBox* edYMaxRel = nullptr;
  QDoubleSpinBox* edYMinRel = nullptr;
  QCheckBox* cbYMinorGridRel = nullptr;
  QGroupBox* gbLineGraph = nullptr;
  QListWidget* lbCfgGraph = nullptr;
  QPushButton* btnChangeColor = nullptr;
  QPushButton* btnChangeTitle = nullptr;  // hidden, no action
  QGroupBox* gbTimeScale = nullptr;
  QSpinBox* edRpS = nullptr;
  QRadioButton* rbTSSec = nullptr;
  QRadioButton* rbTSmSec = nullptr;

  // ---- the "Data Graph" page ----
  QCustomPlot* Chart1 = nullptr;
  TGraphLegend* legend_ = nullptr;              // owned by Chart1
  QCPItemStraightLine* triggerLine_ = nullptr;  // owned by Chart1
  QPushButton* btnWholeRun = nullptr;
  QLabel* lbReadOut = nullptr;
  QComboBox* cbDrawMeter = nullptr;
  QLineEdit* edDrawChannels = nullptr;
  QLabel* lbDrawn = nullptr;
  QComboBox* cbTimeAxis = nullptr;
  std::function<bool(int g)> failingLimit;
  int pickMeter_ = -1;              // -1 = every meter
  bool pickFailing_ = false;        // only the channels failing a limit
  std::vector<bool> pickChannels_;  // empty = every channel number
  TimeAxis topAxis_ = TimeAxis::Elapsed;
  mutable int originMs_ = -1;  // the stamp of sample 0, once seen
  bool panning_ = false;
  QPoint panFrom_;
  double panX0_ = 0, panX1_ = 0, panY0_ = 0, panY1_ = 0;  // the ranges when the pan began
  bool timeAxis_ = false;
  QString timeUnit_;
  std::unique_ptr<WindowGraphSink> liveSink_;

  GraphRanges ranges_;
  // Which remembered pair each vertical group shows: false = the dBm pair (AYMax/AYmin,
  // RYmax/RYmin), true = the mW pair (AYLMax/AYLmin, RYLmax/RYLmin).
  bool absFieldsShowMw_ = false;
  bool relFieldsShowMw_ = false;
  bool relative_ = false;
  bool milliWatt_ = false;
  bool bottomAxisAutomatic_ = false;
  bool zoomed_ = false;
  double zoomX0_ = 0, zoomX1_ = 0, zoomY0_ = 0, zoomY1_ = 0;  // the ranges before the zoom
};

}  // namespace zerin
