// The "Other" sheet: display settings, the status memo and the system information button.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"

namespace zerin {

QWidget* TfmZerin::BuildOtherSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tbSetupOther"));

  gbInstrumentDisplay = ui::group("gbInstrumentDisplay", QStringLiteral("Instrument Display"));
  cbBackLight = ui::check("cbBackLight", QStringLiteral("Display Backlight ON"));
  gbDisplayTemperature = ui::group("gbDisplayTemperature", QStringLiteral("Display Temperature"));
  rbCelcius = ui::radio("rbCelcius", QStringLiteral("Celcius"));
  rbFahrenheit = ui::radio("rbFahrenheit", QStringLiteral("Fahrenheit"), true);
  auto* units = new QButtonGroup(gbDisplayTemperature);
  units->addButton(rbCelcius);
  units->addButton(rbFahrenheit);
  ui::column(gbDisplayTemperature, {rbCelcius, rbFahrenheit});
  auto* display = new QVBoxLayout(gbInstrumentDisplay);
  display->addWidget(cbBackLight);
  display->addWidget(gbDisplayTemperature);

  mStatus = new QPlainTextEdit;
  mStatus->setObjectName(QStringLiteral("mStatus"));
  mStatus->setReadOnly(true);
  mStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
  btnSysInfo = ui::button("btnSysInfo", QStringLiteral("System Info"));

  auto* layout = new QVBoxLayout(sheet);
  layout->addLayout(ui::row({gbInstrumentDisplay, nullptr}));
  layout->addWidget(mStatus, 1);
  layout->addLayout(ui::row({btnSysInfo, nullptr}));
  return sheet;
}

}  // namespace zerin
