#include "gui/views/measurement_sheet.h"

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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/controls/time_select.h"
#include "gui/ui_helpers.h"
#include "storage/settings.h"

namespace zerin {

namespace {

// A frame the size of a time entry panel, which start-up creates inside it.
QFrame* timePanelHolder(const char* name) {
  QFrame* holder = ui::panel(name);
  holder->setFixedSize(TTimeSelect::kWidth, TTimeSelect::kHeight);
  return holder;
}

TTimeSelect* timePanel(QFrame* holder, const char* name, const QString& caption) {
  auto* panel = new TTimeSelect(holder);
  panel->setObjectName(QLatin1String(name));
  panel->SetCaption(caption);
  panel->show();
  return panel;
}

}  // namespace

MeasurementSheet::MeasurementSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tbSetupMeasurement"));
  auto* right = new QVBoxLayout;
  right->addWidget(buildPowerMeterGroup());
  right->addWidget(buildDataTableGroup());
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(buildTimerGroup());
  layout->addLayout(right, 1);
  connectControls();
}

// Left: the timer with the mode boxes, and the test length.
QWidget* MeasurementSheet::buildTimerGroup() {
  auto* group = ui::group("gbMeasurementTimer", QStringLiteral("Measurement Timer"));
  Panel6_ = timePanelHolder("Panel6");
  cbSHowCOuntDown_ = ui::check("cbSHowCOuntDown", QStringLiteral("Show Countdown (>20sec)"));
  btnResetTimer_ = ui::button("btnResetTimer", QStringLiteral("Reset"));
  cbContSampling_ = ui::check("cbContSampling", QStringLiteral("Continous Sampling"));
  cbBulkSampling_ = ui::check("cbBulkSampling", QStringLiteral("Bulk Sampling (Very Fast)"));
  cbScope_ = ui::check("cbScope", QStringLiteral("Scope Mode"));
  QCheckBox* cbStandardMode = ui::check("cbStandardMode", QStringLiteral("Standard Mode"), true);
  cbStandardMode->hide();  // always ticked
  Button2_ = ui::button("Button2", QStringLiteral("Execute one acquisition"));
  btnResetSample_ = ui::button("btnResetSample", QStringLiteral("Reset Sample Count"));
  auto* gbTestLength = ui::group("gbTestLength", QStringLiteral("Test Length"));
  cbTestLen_ = ui::check("cbTestLen", QStringLiteral("Stop Test After Length Of Time Given Below"));
  Panel2_ = timePanelHolder("Panel2");
  ui::column(gbTestLength, {cbTestLen_, Panel2_});

  auto* timer = new QVBoxLayout(group);
  timer->addWidget(Panel6_);
  timer->addLayout(ui::row({cbSHowCOuntDown_, nullptr, btnResetTimer_}));
  timer->addWidget(cbContSampling_);
  timer->addWidget(cbBulkSampling_);
  timer->addWidget(cbScope_);
  timer->addWidget(cbStandardMode);
  timer->addWidget(Button2_);
  timer->addWidget(btnResetSample_);
  timer->addStretch(1);
  timer->addWidget(gbTestLength);
  return group;
}

// Right: the power meter.
QWidget* MeasurementSheet::buildPowerMeterGroup() {
  auto* group = ui::group("gbPowerMeter", QStringLiteral("Power Meter Setup"));
  cbGraphAbs_ = ui::radio("cbGraphAbs", QStringLiteral("Measure Absolute Power"), true);
  cbGraphRel_ = ui::radio("cbGraphRel", QStringLiteral("Measure Relative Power"));
  auto* modes = new QButtonGroup(group);
  modes->addButton(cbGraphAbs_);
  modes->addButton(cbGraphRel_);
  btnShowReferences_ = ui::button("btnShowReferences", QStringLiteral("Show References"));
  lbWaveLength_ = new QComboBox;
  lbWaveLength_->setObjectName(QStringLiteral("lbWaveLength"));
  cbRemote_ = ui::check("cbRemote", QStringLiteral("Remote Mode"));
  auto* meter = new QVBoxLayout(group);
  meter->addWidget(cbGraphAbs_);
  meter->addWidget(cbGraphRel_);
  meter->addWidget(btnShowReferences_);
  meter->addWidget(new QLabel(QStringLiteral("Measurement Wavelength")));
  meter->addWidget(lbWaveLength_);
  meter->addWidget(buildRangeGroup());
  meter->addWidget(cbRemote_);
  return group;
}

QWidget* MeasurementSheet::buildRangeGroup() {
  auto* group = ui::group("gbRange", QStringLiteral("OPM Range Setting"));
  auto* ranges = new QButtonGroup(group);
  rbAutoRange_ = ui::radio("rbAutoRange", QStringLiteral("AutoRange"));
  ranges->addButton(rbAutoRange_);
  auto* rangeGrid = new QGridLayout;
  rangeGrid->addWidget(rbAutoRange_, 0, 0, 1, 2);
  for (int tag = 0; tag < 8; ++tag) {
    const QByteArray name = "RadioButton" + QByteArray::number(tag + 3);
    gainButtons_[tag] = ui::radio(name.constData(), QStringLiteral("Gain %1").arg(tag));
    gainButtons_[tag]->setProperty("Tag", tag);
    ranges->addButton(gainButtons_[tag]);
    rangeGrid->addWidget(gainButtons_[tag], 1 + tag % 4, tag / 4);
  }
  edAVMode_ = ui::intField("edAVMode", 0, 9, 0);
  btnSamplingSpeed_ = ui::button("btnSamplingSpeed", QStringLiteral("Set Sampling Speed"));
  auto* range = new QVBoxLayout(group);
  range->addLayout(rangeGrid);
  range->addLayout(ui::row({edAVMode_, btnSamplingSpeed_, nullptr}));
  return group;
}

QWidget* MeasurementSheet::buildDataTableGroup() {
  auto* group = ui::group("gbDataTable", QStringLiteral("Data Table"));
  cbSuppressUnused_ =
      ui::check("cbSuppressUnused", QStringLiteral("Suppress Unused Channels"), true);
  cbTemp_ = ui::check("cbTemp", QStringLiteral("Measure Temperature"));
  ui::column(group, {cbSuppressUnused_, cbTemp_});
  return group;
}

void MeasurementSheet::connectControls() {
  connect(btnResetTimer_, &QPushButton::clicked, this, &MeasurementSheet::resetPeriod);
  connect(Button2_, &QPushButton::clicked, this, &MeasurementSheet::oneAcquisitionAsked);
  connect(btnResetSample_, &QPushButton::clicked, this, &MeasurementSheet::resetSampleCountAsked);
  // Clicks only: the program's own ticks and unticks run no handler.
  connect(cbContSampling_, &QCheckBox::clicked, this, &MeasurementSheet::continuousClicked);
  connect(cbBulkSampling_, &QCheckBox::clicked, this, &MeasurementSheet::bulkClicked);
  connect(cbScope_, &QCheckBox::clicked, this, &MeasurementSheet::scopeClicked);
  connect(cbGraphAbs_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) emit measurementModeSelected(false);
  });
  connect(cbGraphRel_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) emit measurementModeSelected(true);
  });
  connect(btnShowReferences_, &QPushButton::clicked, this, &MeasurementSheet::referencesAsked);
  connect(lbWaveLength_, &QComboBox::currentIndexChanged, this,
          &MeasurementSheet::waveLengthChosen);
  for (int tag = 0; tag < 8; ++tag)
    connect(gainButtons_[tag], &QRadioButton::toggled, this, [this, tag](bool on) {
      if (on) emit gainChosen(tag);
    });
  connect(rbAutoRange_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) emit autoRangeChosen();
  });
  connect(btnSamplingSpeed_, &QPushButton::clicked, this, &MeasurementSheet::samplingSpeedAsked);
  connect(cbRemote_, &QCheckBox::toggled, this, &MeasurementSheet::remoteChosen);
  connect(cbSuppressUnused_, &QCheckBox::toggled, this, &MeasurementSheet::suppressUnusedToggled);
}

// ---- the acquisition timer and the test length ----

void MeasurementSheet::createTimePanels(int periodMs) {
  ts_ = timePanel(Panel6_, "ts", QStringLiteral("Acquisition Timer"));
  ts_->SetMilliSeconds(periodMs);
  tsm_ = timePanel(Panel2_, "tsm", QStringLiteral("Test Length"));
}

bool MeasurementSheet::testLengthOn() const { return cbTestLen_->isChecked(); }
bool MeasurementSheet::showCountdown() const { return cbSHowCOuntDown_->isChecked(); }

void MeasurementSheet::resetPeriod() {
  if (!ts_) return;
  ts_->SetHours(0);
  ts_->SetMinutes(0);
  ts_->SetSeconds(1);
  ts_->SetMilliSeconds(0);
}

// ---- run modes ----

bool MeasurementSheet::continuous() const { return cbContSampling_->isChecked(); }
bool MeasurementSheet::bulk() const { return cbBulkSampling_->isChecked(); }
bool MeasurementSheet::scope() const { return cbScope_->isChecked(); }
void MeasurementSheet::setContinuous(bool on) { cbContSampling_->setChecked(on); }
void MeasurementSheet::setBulk(bool on) { cbBulkSampling_->setChecked(on); }
void MeasurementSheet::setScope(bool on) { cbScope_->setChecked(on); }

// ---- the power meter ----

bool MeasurementSheet::relative() const { return cbGraphRel_->isChecked(); }

void MeasurementSheet::selectRelative(bool relative) {
  (relative ? cbGraphRel_ : cbGraphAbs_)->setChecked(true);
}

void MeasurementSheet::showReferencesButton(bool visible) {
  btnShowReferences_->setVisible(visible);
}

void MeasurementSheet::setWaveLengths(const std::vector<int>& waveLengths, int selected) {
  const QSignalBlocker quiet(lbWaveLength_);
  lbWaveLength_->clear();
  for (int wl : waveLengths) lbWaveLength_->addItem(QString::number(wl));
  lbWaveLength_->setCurrentIndex(selected);
}

void MeasurementSheet::showWaveLength(int index) {
  const QSignalBlocker quiet(lbWaveLength_);
  lbWaveLength_->setCurrentIndex(index);
}

QString MeasurementSheet::waveLengthText() const { return lbWaveLength_->currentText(); }
int MeasurementSheet::waveLengthIndex() const { return lbWaveLength_->currentIndex(); }
bool MeasurementSheet::autoRange() const { return rbAutoRange_->isChecked(); }
void MeasurementSheet::selectAutoRange() { rbAutoRange_->setChecked(true); }

void MeasurementSheet::selectGain(int tag) {
  if (tag >= 0 && tag < static_cast<int>(gainButtons_.size())) gainButtons_[tag]->setChecked(true);
}

void MeasurementSheet::showAutoRange(bool visible) { rbAutoRange_->setVisible(visible); }
int MeasurementSheet::samplingSpeed() const { return edAVMode_->value(); }
void MeasurementSheet::setRemote(bool on) { cbRemote_->setChecked(on); }

// ---- the data table ----

bool MeasurementSheet::suppressUnused() const { return cbSuppressUnused_->isChecked(); }
bool MeasurementSheet::measureTemperature() const { return cbTemp_->isChecked(); }

// ---- settings ----

void MeasurementSheet::loadSettings(const Settings& s) {
  if (s.relative) cbGraphRel_->setChecked(true);
  if (s.absolute) cbGraphAbs_->setChecked(true);
  cbSHowCOuntDown_->setChecked(s.showCountdown);
  if (ts_) {
    ts_->SetMilliSeconds(s.milli);
    ts_->SetSeconds(s.seconds);
    ts_->SetMinutes(s.minutes);
    ts_->SetHours(s.hours);
  }
  if (tsm_) {
    tsm_->SetMilliSeconds(s.lMilli);
    tsm_->SetSeconds(s.lSeconds);
    tsm_->SetMinutes(s.lMinutes);
    tsm_->SetHours(s.lHours);
  }
  cbTemp_->setChecked(s.temperature);
}

void MeasurementSheet::saveSettings(Settings& s, bool withTimePanels) const {
  s.relative = cbGraphRel_->isChecked();
  s.absolute = cbGraphAbs_->isChecked();
  s.temperature = cbTemp_->isChecked();
  s.showCountdown = cbSHowCOuntDown_->isChecked();
  if (withTimePanels && ts_) {
    s.milli = ts_->MilliSeconds();
    s.seconds = ts_->Seconds();
    s.minutes = ts_->Minutes();
    s.hours = ts_->Hours();
  }
  if (withTimePanels && tsm_) {
    s.lMilli = tsm_->MilliSeconds();
    s.lSeconds = tsm_->Seconds();
    s.lMinutes = tsm_->Minutes();
    s.lHours = tsm_->Hours();
  }
}

}  // namespace zerin
