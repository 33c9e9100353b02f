// TfmTimer: the "Wait Measurement" countdown window shown between slow acquisitions. It has
// no behaviour of its own; the run shows it, counts lbTimer down and hides it.
#pragma once

#include <QWidget>

class QLabel;

namespace zerin {

class TfmTimer : public QWidget {
  Q_OBJECT

 public:
  explicit TfmTimer(QWidget* owner = nullptr);

  QLabel* lbTimer;
};

}  // namespace zerin
