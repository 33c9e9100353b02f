#include "gui/picture_button.h"

#include <QMouseEvent>

namespace zerin {

namespace {
constexpr int kWidth = 58;
constexpr int kHeight = 36;
}  // namespace

TPictureButton::TPictureButton(const char* name, QWidget* parent) : QLabel(parent) {
  setObjectName(QLatin1String(name));
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
}

void TPictureButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit pressed();
  event->accept();
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit released();
  event->accept();
}

}  // namespace zerin
