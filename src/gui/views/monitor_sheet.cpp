#include "gui/views/monitor_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "gui/ui_helpers.h"

namespace zerin {

namespace {

QLineEdit* lineField(const char* name, const QString& placeholder) {
  auto* e = new QLineEdit;
  e->setObjectName(QLatin1String(name));
  e->setPlaceholderText(placeholder);
  return e;
}

QDoubleSpinBox* level(const char* name, double low, double high, double step) {
  QDoubleSpinBox* f = ui::realField(name, low, high, step, 0);
  f->setDecimals(3);
  return f;
}

}  // namespace

MonitorSheet::MonitorSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tbSetupMonitor"));
  cbChangeFrom_ = new QComboBox;
  cbChangeFrom_->setObjectName(QStringLiteral("cbChangeFrom"));
  cbChangeFrom_->addItems({QStringLiteral("Start of the run"), QStringLiteral("Reference")});
  edMonitorChannels_ = lineField("edMonitorChannels", QStringLiteral("e.g. 1:24,2:24"));
  edLimitDb_ = level("edLimitDb", 0, 99, 0.05);
  edChannelLimits_ = lineField("edChannelLimits", QStringLiteral("e.g. 5=0.5,17=1"));
  cbFloor_ = ui::check("cbFloor", QStringLiteral("Floor (dBm)"));
  edFloor_ = level("edFloor", -99, 30, 1);
  cbCeiling_ = ui::check("cbCeiling", QStringLiteral("Ceiling (dBm)"));
  edCeiling_ = level("edCeiling", -99, 30, 1);
  edEventDb_ = level("edEventDb", 0, 99, 0.1);
  edEventMinMs_ = ui::intField("edEventMinMs", 0, 3600000, 10);
  edRecordIntervalMs_ = ui::intField("edRecordIntervalMs", 0, 86400000, 0);
  btnRunReport_ = ui::button("btnRunReport", QStringLiteral("Run Report..."));
  lbMonitorProblem_ = ui::label("lbMonitorProblem", QString());
  lbMonitorProblem_->setStyleSheet(QStringLiteral("color: #b00000"));
  lbMonitorProblem_->setWordWrap(true);

  auto* change = ui::group("gbChange", QStringLiteral("Change"));
  auto* changeForm = new QFormLayout(change);
  changeForm->addRow(QStringLiteral("Change from"), cbChangeFrom_);
  changeForm->addRow(QStringLiteral("Monitor channels (meter:channel)"), edMonitorChannels_);

  auto* limits = ui::group("gbLimits", QStringLiteral("Limits"));
  auto* limitForm = new QFormLayout(limits);
  limitForm->addRow(QStringLiteral("Limit on the change (\u00b1dB, 0 = none)"), edLimitDb_);
  limitForm->addRow(QStringLiteral("Channel limits (channel=dB)"), edChannelLimits_);
  limitForm->addRow(cbFloor_, edFloor_);
  limitForm->addRow(cbCeiling_, edCeiling_);

  auto* events = ui::group("gbEvents", QStringLiteral("Transient Events"));
  auto* eventForm = new QFormLayout(events);
  eventForm->addRow(QStringLiteral("Threshold (dB, 0 = none)"), edEventDb_);
  eventForm->addRow(QStringLiteral("Shortest event (ms)"), edEventMinMs_);

  auto* record = ui::group("gbRecord", QStringLiteral("Data File Rows"));
  auto* recordForm = new QFormLayout(record);
  recordForm->addRow(QStringLiteral("Record interval (ms, 0 = every cycle)"), edRecordIntervalMs_);

  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : {static_cast<QWidget*>(change), static_cast<QWidget*>(limits),
                     static_cast<QWidget*>(events), static_cast<QWidget*>(record)})
    layout->addWidget(w);
  layout->addWidget(lbMonitorProblem_);
  layout->addStretch(1);
  layout->addLayout(ui::row({btnRunReport_, nullptr}));

  connect(btnRunReport_, &QPushButton::clicked, this, &MonitorSheet::reportAsked);
}

bool MonitorSheet::settings(MonitorSettings& out, std::string& error) const {
  MonitorSettings s;
  s.fromReference = cbChangeFrom_->currentIndex() == 1;
  if (!ParseMonitorList(edMonitorChannels_->text().toStdString(), s, error) ||
      !ParseChannelLimits(edChannelLimits_->text().toStdString(), s, error)) {
    return false;
  }
  s.limitDb = edLimitDb_->value();
  s.floorDbm = cbFloor_->isChecked() ? edFloor_->value() : MonitorSettings::kNone;
  s.ceilingDbm = cbCeiling_->isChecked() ? edCeiling_->value() : MonitorSettings::kNone;
  s.eventDb = edEventDb_->value();
  s.eventMinMs = edEventMinMs_->value();
  s.recordIntervalMs = edRecordIntervalMs_->value();
  out = s;
  return true;
}

void MonitorSheet::setSettings(const MonitorSettings& s) {
  cbChangeFrom_->setCurrentIndex(s.fromReference ? 1 : 0);
  edMonitorChannels_->setText(QString::fromStdString(MonitorListText(s)));
  edLimitDb_->setValue(s.limitDb);
  edChannelLimits_->setText(QString::fromStdString(ChannelLimitsText(s)));
  cbFloor_->setChecked(!std::isnan(s.floorDbm));
  if (!std::isnan(s.floorDbm)) edFloor_->setValue(s.floorDbm);
  cbCeiling_->setChecked(!std::isnan(s.ceilingDbm));
  if (!std::isnan(s.ceilingDbm)) edCeiling_->setValue(s.ceilingDbm);
  edEventDb_->setValue(s.eventDb);
  edEventMinMs_->setValue(static_cast<int>(s.eventMinMs));
  edRecordIntervalMs_->setValue(static_cast<int>(s.recordIntervalMs));
}

void MonitorSheet::showProblem(const QString& text) { lbMonitorProblem_->setText(text); }

}  // namespace zerin
