// A picture that acts as a button: it reports the left mouse button going down and coming up,
// and shows whichever picture its owner gives it (the released or the pressed one).
#pragma once

#include <QLabel>

namespace zerin {

class TPictureButton : public QLabel {
  Q_OBJECT

 public:
  explicit TPictureButton(const char* name, QWidget* parent = nullptr);

 Q_SIGNALS:
  void pressed();
  void released();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zerin
