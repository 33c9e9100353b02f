// Up/down buttons that step an integer field, wrapping around within its range (up from the
// high end gives the low end and the reverse). A held button repeats. After each step the
// spinner tells which way it went, so that a host can carry into or borrow from other fields.
#pragma once

#include <QWidget>

class QToolButton;

namespace zerin {

class TIntField;

class TSpinner : public QWidget {
  Q_OBJECT

 public:
  TSpinner(TIntField* field, int step, QWidget* parent = nullptr);

  void StepUp();
  void StepDown();
  int Step() const { return step_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 Q_SIGNALS:
  // Emitted after the field has changed.
  void steppedUp();
  void steppedDown();

 private:
  TIntField* field_;
  int step_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace zerin
