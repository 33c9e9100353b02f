// TfmWavelength: a bare window "fmWavelength" with an editable two-column, 25-row grid. The
// program creates it at start and never shows it; it has no behaviour.
#pragma once

#include <QWidget>

class QTableWidget;

namespace zerin {

class TfmWavelength : public QWidget {
  Q_OBJECT

 public:
  explicit TfmWavelength(QWidget* owner = nullptr);

  QTableWidget* gridWavelength;
};

}  // namespace zerin
