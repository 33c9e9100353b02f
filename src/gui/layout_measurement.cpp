// The "Measurement" sheet: the timer group with the period panel and the mode boxes, the test
// length, the power meter setup (mode, wavelength, range, remote) and the data table options.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/controls/time_select.h"
#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {

// A frame the size of a time entry panel, which start-up creates inside it.
QFrame* timePanelHolder(const char* name) {
  QFrame* holder = ui::panel(name);
  holder->setFixedSize(TTimeSelect::kWidth, TTimeSelect::kHeight);
  return holder;
}

}  // namespace

QWidget* TfmZerin::BuildMeasurementSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tbSetupMeasurement"));

  // Left: the timer and the test length.
  gbMeasurementTimer = ui::group("gbMeasurementTimer", QStringLiteral("Measurement Timer"));
  Panel6 = timePanelHolder("Panel6");
  cbSHowCOuntDown = ui::check("cbSHowCOuntDown", QStringLiteral("Show Countdown (>20sec)"));
  btnResetTimer = ui::button("btnResetTimer", QStringLiteral("Reset"));
  cbContSampling = ui::check("cbContSampling", QStringLiteral("Continous Sampling"));
  cbBulkSampling = ui::check("cbBulkSampling", QStringLiteral("Bulk Sampling (Very Fast)"));
  cbScope = ui::check("cbScope", QStringLiteral("Scope Mode"));
  cbStandardMode = ui::check("cbStandardMode", QStringLiteral("Standard Mode"), true);
  cbStandardMode->hide();
  Button2 = ui::button("Button2", QStringLiteral("Execute one acquisition"));
  btnResetSample = ui::button("btnResetSample", QStringLiteral("Reset Sample Count"));
  gbTestLength = ui::group("gbTestLength", QStringLiteral("Test Length"));
  cbTestLen = ui::check("cbTestLen", QStringLiteral("Stop Test After Length Of Time Given Below"));
  Panel2 = timePanelHolder("Panel2");
  ui::column(gbTestLength, {cbTestLen, Panel2});

  auto* timer = new QVBoxLayout(gbMeasurementTimer);
  timer->addWidget(Panel6);
  timer->addLayout(ui::row({cbSHowCOuntDown, nullptr, btnResetTimer}));
  timer->addWidget(cbContSampling);
  timer->addWidget(cbBulkSampling);
  timer->addWidget(cbScope);
  timer->addWidget(cbStandardMode);
  timer->addWidget(Button2);
  timer->addWidget(btnResetSample);
  timer->addStretch(1);
  timer->addWidget(gbTestLength);

  // Right: the power meter.
  gbPowerMeter = ui::group("gbPowerMeter", QStringLiteral("Power Meter Setup"));
  cbGraphAbs = ui::radio("cbGraphAbs", QStringLiteral("Measure Absolute Power"), true);
  cbGraphRel = ui::radio("cbGraphRel", QStringLiteral("Measure Relative Power"));
  auto* modes = new QButtonGroup(gbPowerMeter);
  modes->addButton(cbGraphAbs);
  modes->addButton(cbGraphRel);
  btnShowReferences = ui::button("btnShowReferences", QStringLiteral("Show References"));
  lbWaveLength = new QComboBox;
  lbWaveLength->setObjectName(QStringLiteral("lbWaveLength"));

  gbRange = ui::group("gbRange", QStringLiteral("OPM Range Setting"));
  auto* ranges = new QButtonGroup(gbRange);
  rbAutoRange = ui::radio("rbAutoRange", QStringLiteral("AutoRange"));
  ranges->addButton(rbAutoRange);
  auto* rangeGrid = new QGridLayout;
  rangeGrid->addWidget(rbAutoRange, 0, 0, 1, 2);
  for (int tag = 0; tag < 8; ++tag) {
    const QByteArray name = "RadioButton" + QByteArray::number(tag + 3);
    gainButtons[tag] = ui::radio(name.constData(), QStringLiteral("Gain %1").arg(tag));
    gainButtons[tag]->setProperty("Tag", tag);
    ranges->addButton(gainButtons[tag]);
    rangeGrid->addWidget(gainButtons[tag], 1 + tag % 4, tag / 4);
  }
  edAVMode = ui::intField("edAVMode", 0, 9, 0);
  btnSamplingSpeed = ui::button("btnSamplingSpeed", QStringLiteral("Set Sampling Speed"));
  auto* range = new QVBoxLayout(gbRange);
  range->addLayout(rangeGrid);
  range->addLayout(ui::row({edAVMode, btnSamplingSpeed, nullptr}));

  cbRemote = ui::check("cbRemote", QStringLiteral("Remote Mode"));
  auto* meter = new QVBoxLayout(gbPowerMeter);
  meter->addWidget(cbGraphAbs);
  meter->addWidget(cbGraphRel);
  meter->addWidget(btnShowReferences);
  meter->addWidget(new QLabel(QStringLiteral("Measurement Wavelength")));
  meter->addWidget(lbWaveLength);
  meter->addWidget(gbRange);
  meter->addWidget(cbRemote);

  gbDataTable = ui::group("gbDataTable", QStringLiteral("Data Table"));
  cbSuppressUnused =
      ui::check("cbSuppressUnused", QStringLiteral("Suppress Unused Channels"), true);
  cbTemp = ui::check("cbTemp", QStringLiteral("Measure Temperature"));
  ui::column(gbDataTable, {cbSuppressUnused, cbTemp});

  auto* right = new QVBoxLayout;
  right->addWidget(gbPowerMeter);
  right->addWidget(gbDataTable);
  right->addStretch(1);

  auto* layout = new QHBoxLayout(sheet);
  layout->addWidget(gbMeasurementTimer);
  layout->addLayout(right, 1);
  return sheet;
}

}  // namespace zerin
