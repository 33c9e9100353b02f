#include "gui/views/other_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/ui_helpers.h"

namespace zerin {

OtherSheet::OtherSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tbSetupOther"));

  auto* gbInstrumentDisplay =
      ui::group("gbInstrumentDisplay", QStringLiteral("Instrument Display"));
  cbBackLight_ = ui::check("cbBackLight", QStringLiteral("Display Backlight ON"));
  auto* gbDisplayTemperature =
      ui::group("gbDisplayTemperature", QStringLiteral("Display Temperature"));
  rbCelcius_ = ui::radio("rbCelcius", QStringLiteral("Celcius"));
  rbFahrenheit_ = ui::radio("rbFahrenheit", QStringLiteral("Fahrenheit"), true);
  auto* units = new QButtonGroup(gbDisplayTemperature);
  units->addButton(rbCelcius_);
  units->addButton(rbFahrenheit_);
  ui::column(gbDisplayTemperature, {rbCelcius_, rbFahrenheit_});
  auto* display = new QVBoxLayout(gbInstrumentDisplay);
  display->addWidget(cbBackLight_);
  display->addWidget(gbDisplayTemperature);

  mStatus_ = new QPlainTextEdit;
  mStatus_->setObjectName(QStringLiteral("mStatus"));
  mStatus_->setReadOnly(true);
  mStatus_->setLineWrapMode(QPlainTextEdit::NoWrap);
  btnSysInfo_ = ui::button("btnSysInfo", QStringLiteral("System Info"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ui::row({gbInstrumentDisplay, nullptr}));
  layout->addWidget(mStatus_, 1);
  layout->addLayout(ui::row({btnSysInfo_, nullptr}));

  connect(cbBackLight_, &QCheckBox::toggled, this, &OtherSheet::backlightChosen);
  connect(btnSysInfo_, &QPushButton::clicked, this, &OtherSheet::systemInfoAsked);
}

bool OtherSheet::celsius() const { return rbCelcius_->isChecked(); }

void OtherSheet::appendMemo(const QString& line) { mStatus_->appendPlainText(line); }

}  // namespace zerin
