#include "gui/views/button_bar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

#include "gui/picture_button.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {
constexpr int kHeight = 100;
constexpr int kProgressEnd = 101;
}  // namespace

ButtonBar::ButtonBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("pnlButtons"));
  setFixedHeight(kHeight);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  imREF = new TPictureButton("imREF");
  imSTART = new TPictureButton("imSTART");
  imSTOP = new TPictureButton("imSTOP");
  imSTOP->hide();
  pbarBulk = new QProgressBar;
  pbarBulk->setObjectName(QStringLiteral("pbarBulk"));
  pbarBulk->setRange(0, kProgressEnd);
  pbarBulk->setValue(0);
  pbarBulk->setToolTip(QStringLiteral("How much of the capture's test length has passed"));
  pbarBulk->hide();
  lbVersion = ui::label("lbVersion", QString());
  lbVersion->hide();
  // The maker's logo.
  imgVantrel = ui::label("imgVantrel", QStringLiteral("VANTREL"));
  QFont logo(QStringLiteral("Arial"), 22, QFont::Black);
  logo.setItalic(true);
  logo.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  imgVantrel->setFont(logo);
  QPalette logoColours = imgVantrel->palette();
  logoColours.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
  imgVantrel->setPalette(logoColours);

  auto* layout = ui::row({imREF, imSTART, imSTOP, pbarBulk, nullptr, lbVersion, imgVantrel});
  layout->setContentsMargins(12, 0, 16, 0);
  layout->setSpacing(10);
  setLayout(layout);

  Bind(imSTART, &pictures_.startUp, &pictures_.startDown, &ButtonBar::startPressed);
  Bind(imSTOP, &pictures_.stopUp, &pictures_.stopDown, &ButtonBar::stopPressed);
  Bind(imREF, &pictures_.refUp, &pictures_.refDown, &ButtonBar::refPressed);
}

void ButtonBar::Bind(TPictureButton* button, const QPixmap* up, const QPixmap* down,
                     void (ButtonBar::*pressed)()) {
  connect(button, &TPictureButton::pressed, this, [this, button, down, pressed]() {
    button->setPixmap(*down);
    // What the press starts may take a while (REF waits for the meters to settle): the
    // pressed picture shows first.
    button->repaint();
    emit(this->*pressed)();
  });
  connect(button, &TPictureButton::released, this, [button, up]() { button->setPixmap(*up); });
}

void ButtonBar::SetPictures(const Pictures& pictures) {
  pictures_ = pictures;
  imSTART->setPixmap(pictures_.startUp);
  imSTOP->setPixmap(pictures_.stopUp);
  imREF->setPixmap(pictures_.refUp);
}

void ButtonBar::ShowRunState(RunState state) {
  imSTART->setVisible(state == RunState::Idle);
  imREF->setVisible(state == RunState::Idle);
  imSTOP->setVisible(state == RunState::Running);
}

void ButtonBar::EnableStart(bool enabled) { imSTART->setEnabled(enabled); }

void ButtonBar::ShowBulkProgress(bool visible, int position) {
  // Without a planned length the bar only shows that the capture is busy.
  if (position < 0) {
    pbarBulk->setRange(0, 0);
  } else {
    pbarBulk->setRange(0, kProgressEnd);
    pbarBulk->setValue(position);
  }
  pbarBulk->setVisible(visible);
}

void ButtonBar::ShowVersion(const QString& version) { lbVersion->setText(version); }

}  // namespace zerin
