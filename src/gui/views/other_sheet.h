// OtherSheet: the "Other" setup sheet. The meters' display (backlight, temperature unit), the
// status memo the start-up and the rack write to, and "System Info".
#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zerin {

class OtherSheet final : public QWidget {
  Q_OBJECT

 public:
  explicit OtherSheet(QWidget* parent = nullptr);

  // The meters show their temperature in degrees Celsius (else Fahrenheit).
  bool celsius() const;
  // Appends one line to the status memo.
  void appendMemo(const QString& line);

 signals:
  // "Display Backlight ON" ticked or unticked.
  void backlightChosen(bool on);
  // "System Info" pressed.
  void systemInfoAsked();

 private:
  QCheckBox* cbBackLight_;
  QRadioButton* rbCelcius_;
  QRadioButton* rbFahrenheit_;
  QPlainTextEdit* mStatus_;
  QPushButton* btnSysInfo_;
};

}  // namespace zerin
