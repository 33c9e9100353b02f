#include "gui/fm_wavelength.h"

#include <QTableWidget>
#include <QVBoxLayout>

namespace zerin {

TfmWavelength::TfmWavelength(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("fmWavelength"));
  setWindowTitle(QStringLiteral("fmWavelength"));
  gridWavelength = new QTableWidget(25, 2, this);
  gridWavelength->setObjectName(QStringLiteral("gridWavelength"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gridWavelength);
}

}  // namespace zerin
