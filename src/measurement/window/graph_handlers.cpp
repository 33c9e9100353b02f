// The vertical range of the chart and the controls of the measurement mode.
#include <qcustomplot.h>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "measurement/window/fm_zerin.h"

namespace zerin {

void TfmZerin::tbSetupGraphExit() {
  if (cbGraphRel->isChecked())
    Chart1->yAxis->setRange(edYMinRel->value(), edYMaxRel->value());
  else
    Chart1->yAxis->setRange(edYMinAbs->value(), edYMaxAbs->value());
  Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfmZerin::cbGraphAbsClick() {
  const bool relative = cbGraphRel->isChecked();
  btnShowReferences->setVisible(relative);
  gbVertRel->setVisible(relative);
  gbVertAbs->setVisible(!relative);
}

}  // namespace zerin
