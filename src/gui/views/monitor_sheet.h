// The "Monitor" setup sheet: how a long test watches its paths. The change from the start of
// the run or from the reference, a monitor channel per meter, the limits (on the change, per
// channel, an absolute floor and ceiling), transient events (threshold and shortest time), the
// record interval, and "Run Report..." for a report of the run on demand. It shows and gives
// MonitorSettings; the window applies them at the start of each run.
#pragma once

#include <QWidget>
#include <string>

#include "run/monitor_settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zerin {

class MonitorSheet final : public QWidget {
  Q_OBJECT

 public:
  explicit MonitorSheet(QWidget* parent = nullptr);

  // What the controls say; false, with `error`, when a list cannot be read (the sheet shows it).
  bool settings(MonitorSettings& out, std::string& error) const;
  void setSettings(const MonitorSettings& s);
  void showProblem(const QString& text);

 signals:
  void reportAsked();

 private:
  QComboBox* cbChangeFrom_;
  QLineEdit* edMonitorChannels_;
  QDoubleSpinBox* edLimitDb_;
  QLineEdit* edChannelLimits_;
  QCheckBox* cbFloor_;
  QDoubleSpinBox* edFloor_;
  QCheckBox* cbCeiling_;
  QDoubleSpinBox* edCeiling_;
  QDoubleSpinBox* edEventDb_;
  QSpinBox* edEventMinMs_;
  QSpinBox* edRecordIntervalMs_;
  QPushButton* btnRunReport_;
  QLabel* lbMonitorProblem_;
};

}  // namespace zerin
