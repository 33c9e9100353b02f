#include "gui/fm_timer.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace zerin {

TfmTimer::TfmTimer(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("dlgTimer"));
  setWindowTitle(QStringLiteral("Wait Measurement"));
  auto* text = new QLabel(QStringLiteral("Measurement in Progress"));
  QFont bold = text->font();
  bold.setBold(true);
  text->setFont(bold);
  text->setAlignment(Qt::AlignCenter);
  lbTimer = new QLabel(QStringLiteral("0"));
  lbTimer->setObjectName(QStringLiteral("lbTimer"));
  lbTimer->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(lbTimer);
  resize(240, 100);
}

}  // namespace zerin
