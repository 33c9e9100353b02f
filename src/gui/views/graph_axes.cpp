// The chart's axes as the "Graph" sheet sets them: the vertical range of the selected mode and
// the dBm/mW unit switch, scrolling and the automatic bottom axis, the minor grids, and the
// mouse zoom.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "run/acquisition.h"

namespace zerin {

// ---- vertical axis ----

// The vertical fields as typed go into the remembered pair each group shows, so that "Save
// Setup" and a unit switch keep them.
void GraphView::keepTypedRanges() {
  (absFieldsShowMw_ ? ranges_.AYLMax : ranges_.AYMax) = edYMaxAbs->value();
  (absFieldsShowMw_ ? ranges_.AYLmin : ranges_.AYmin) = edYMinAbs->value();
  (relFieldsShowMw_ ? ranges_.RYLmax : ranges_.RYmax) = edYMaxRel->value();
  (relFieldsShowMw_ ? ranges_.RYLmin : ranges_.RYmin) = edYMinRel->value();
}

// Both limits at once, so that a range lying wholly above or below the current one is taken.
void GraphView::applyVerticalRange() {
  keepTypedRanges();
  if (relative_)
    Chart1->yAxis->setRange(edYMinRel->value(), edYMaxRel->value());
  else
    Chart1->yAxis->setRange(edYMinAbs->value(), edYMaxAbs->value());
  liveSink_->redrawSoon();
}

void GraphView::cbYminorGridClick() { setPowerMinorGrid(cbYminorGrid->isChecked()); }

void GraphView::setPowerMinorGrid(bool visible) {
  Chart1->yAxis->grid()->setSubGridVisible(visible);
  liveSink_->redrawSoon();
}

// The vertical group of the selected mode keeps what it shows in the remembered pair it shows,
// then shows the pair of the new unit. The other group keeps what it shows.
void GraphView::switchUnit(bool toMw) {
  milliWatt_ = toMw;
  QDoubleSpinBox* top = relative_ ? edYMaxRel : edYMaxAbs;
  QDoubleSpinBox* bottom = relative_ ? edYMinRel : edYMinAbs;
  bool& showsMw = relative_ ? relFieldsShowMw_ : absFieldsShowMw_;
  double& dBmTop = relative_ ? ranges_.RYmax : ranges_.AYMax;
  double& dBmBottom = relative_ ? ranges_.RYmin : ranges_.AYmin;
  double& mWTop = relative_ ? ranges_.RYLmax : ranges_.AYLMax;
  double& mWBottom = relative_ ? ranges_.RYLmin : ranges_.AYLmin;
  (showsMw ? mWTop : dBmTop) = top->value();
  (showsMw ? mWBottom : dBmBottom) = bottom->value();
  showsMw = toMw;
  top->setValue(toMw ? mWTop : dBmTop);
  bottom->setValue(toMw ? mWBottom : dBmBottom);
  applyVerticalRange();
}

// ---- bottom axis ----

void GraphView::cbGraphScrollClick() {
  if (!cbGraphScroll->isChecked()) return;
  bottomAxisAutomatic_ = false;
  zoomed_ = false;
  liveSink_->setFollow(WindowGraphSink::Follow::Run);
  const int n = edNPoints->value();
  const int count = acq_.sampleCount;
  if (n < count)
    Chart1->xAxis->setRange(count - n, count);
  else
    Chart1->xAxis->setRange(0, n);
  cbXAxisAuto->setChecked(false);
  liveSink_->redrawSoon();
}

void GraphView::cbXAxisAutoClick() {
  if (cbXAxisAuto->isChecked()) cbGraphScroll->setChecked(false);
  bottomAxisAutomatic_ = cbXAxisAuto->isChecked();
  zoomed_ = false;
  liveSink_->setFollow(WindowGraphSink::Follow::Run);
  liveSink_->redrawSoon();
}

void GraphView::cbXMinorGridClick() {
  Chart1->xAxis->grid()->setSubGridVisible(cbXMinorGrid->isChecked());
  liveSink_->redrawSoon();
}

void GraphView::setBottomAxisAutomatic(bool on) { bottomAxisAutomatic_ = on; }

void GraphView::bottomAxisAsSheet() { bottomAxisAutomatic_ = cbXAxisAuto->isChecked(); }

BottomRange GraphView::bottomRange() const {
  return {Chart1->xAxis->range().lower, Chart1->xAxis->range().upper};
}

// Before every redraw, except while a live redraw holds the axes where it set them at its
// start (also by this).
void GraphView::followData() {
  if (bottomAxisAutomatic_ && !zoomed_ && !liveSink_->holdsAxes()) Chart1->xAxis->rescale(true);
}

void GraphView::UndoZoom() {
  if (!zoomed_) return;
  zoomed_ = false;
  liveSink_->setFollow(WindowGraphSink::Follow::Run);
  Chart1->xAxis->setRange(zoomX0_, zoomX1_);
  Chart1->yAxis->setRange(zoomY0_, zoomY1_);
  liveSink_->redrawSoon();
}

}  // namespace zerin
