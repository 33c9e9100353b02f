#include "gui/controls/time_select.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

#include "gui/controls/int_field.h"
#include "gui/controls/spinner.h"
#include "seams/prompts.h"

namespace zerin {
namespace {

// One row per part, in the order hours, minutes, seconds, milliseconds.
struct PartLayout {
  const char* panelName;
  const char* fieldName;
  const char* spinnerName;
  const char* unitName;
  const char* unitText;
  const char* lowText;
  const char* highText;
  int left;        // of the cell
  int fieldWidth;  // of the entry field
  int step;        // of the spinner
};

constexpr PartLayout kParts[] = {
    {"FHourPanel", "FHours", "FHourAdjust", "FHrLabel", "hours", "0", "9999", 5, 42, 1},
    {"FMinPanel", "FMinutes", "FMinAdjust", "FMinLabel", "min", "0", "59", 68, 34, 1},
    {"FSecPanel", "FSeconds", "FSecAdjust", "FSecLabel", "sec", "0", "59", 132, 34, 1},
    {"FMilliSecPanel", "FMilliSeconds", "FMilliSecAdjust", "FMilliSecLabel", "millisec", "000",
     "900", 196, 48, 100},
};

constexpr int kCellTop = 4;
constexpr int kCellHeight = 48;
constexpr int kFieldLeft = -1;
constexpr int kFieldTop = 16;
constexpr int kFieldHeight = 26;
constexpr int kSpinnerGap = 2;
constexpr int kSpinnerWidth = 13;
constexpr int kUnitLeft = 6;
constexpr int kUnitTop = 1;
constexpr int kCaptionLeft = 5;
constexpr int kCaptionTop = 60;
const QColor kGrey(0x80, 0x80, 0x80);

void paintGrey(QWidget* w, QPalette::ColorRole role) {
  QPalette p = w->palette();
  p.setColor(role, kGrey);
  w->setPalette(p);
}

}  // namespace

TTimeSelect::TTimeSelect(QWidget* owner) : QFrame(owner) {
  setFixedSize(kWidth, kHeight);

  const Cell hours = makeCell(0);
  const Cell minutes = makeCell(1);
  const Cell seconds = makeCell(2);
  const Cell millis = makeCell(3);
  FHourPanel = hours.panel;
  FHours = hours.field;
  FHourAdjust = hours.spinner;
  FHrLabel = hours.unit;
  FMinPanel = minutes.panel;
  FMinutes = minutes.field;
  FMinAdjust = minutes.spinner;
  FMinLabel = minutes.unit;
  FSecPanel = seconds.panel;
  FSeconds = seconds.field;
  FSecAdjust = seconds.spinner;
  FSecLabel = seconds.unit;
  FMilliSecPanel = millis.panel;
  FMilliSeconds = millis.field;
  FMilliSecAdjust = millis.spinner;
  FMilliSecLabel = millis.unit;

  // The hours spinner only wraps; the others carry and borrow.
  connect(FMinAdjust, &TSpinner::steppedUp, this, &TTimeSelect::MinAdjustUp);
  connect(FMinAdjust, &TSpinner::steppedDown, this, &TTimeSelect::MinAdjustDown);
  connect(FSecAdjust, &TSpinner::steppedUp, this, &TTimeSelect::SecAdjustUp);
  connect(FSecAdjust, &TSpinner::steppedDown, this, &TTimeSelect::SecAdjustDown);
  connect(FMilliSecAdjust, &TSpinner::steppedUp, this, &TTimeSelect::MilliSecAdjustUp);
  connect(FMilliSecAdjust, &TSpinner::steppedDown, this, &TTimeSelect::MilliSecAdjustDown);

  FLabel = new QLabel(this);
  FLabel->setObjectName(QStringLiteral("FLabel"));
  FLabel->setFont(QFont(QStringLiteral("Arial"), 10));
  FLabel->move(kCaptionLeft, kCaptionTop);
}

TTimeSelect::Cell TTimeSelect::makeCell(int index) {
  const PartLayout& part = kParts[index];
  Cell cell{};

  cell.panel = new QFrame(this);
  cell.panel->setObjectName(QLatin1String(part.panelName));
  cell.panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  cell.panel->setLineWidth(1);
  cell.panel->setGeometry(part.left, kCellTop, kCellWidth, kCellHeight);

  cell.field = new TIntField(QLatin1String(part.lowText), QLatin1String(part.highText), cell.panel);
  cell.field->setObjectName(QLatin1String(part.fieldName));
  QFont fieldFont(QStringLiteral("arial"), 10);
  fieldFont.setBold(true);
  cell.field->setFont(fieldFont);
  paintGrey(cell.field, QPalette::Text);
  cell.field->setGeometry(kFieldLeft, kFieldTop, part.fieldWidth, kFieldHeight);
  connect(cell.field, &TIntField::inputError, this,
          [this, field = cell.field] { showRangeMessage(field); });

  cell.spinner = new TSpinner(cell.field, part.step, cell.panel);
  cell.spinner->setObjectName(QLatin1String(part.spinnerName));
  cell.spinner->setGeometry(kFieldLeft + part.fieldWidth + kSpinnerGap, kFieldTop, kSpinnerWidth,
                            kFieldHeight);

  cell.unit = new QLabel(QLatin1String(part.unitText), cell.panel);
  cell.unit->setObjectName(QLatin1String(part.unitName));
  cell.unit->setFont(QFont(QStringLiteral("Arial"), 10));
  paintGrey(cell.unit, QPalette::WindowText);
  cell.unit->move(kUnitLeft, kUnitTop);
  return cell;
}

void TTimeSelect::showRangeMessage(const TIntField* field) {
  const QString text = QStringLiteral("Timer Setting Must be Between ") + field->LowText() +
                       QStringLiteral(" and ") + field->HighText();
  prompts().message(MsgKind::Warning, MsgButtons::Ok, text.toStdString());
}

int TTimeSelect::Hours() const { return FHours->Value(); }
int TTimeSelect::Minutes() const { return FMinutes->Value(); }
int TTimeSelect::Seconds() const { return FSeconds->Value(); }
int TTimeSelect::MilliSeconds() const { return FMilliSeconds->Value(); }
void TTimeSelect::SetHours(int v) { FHours->SetValue(v); }
void TTimeSelect::SetMinutes(int v) { FMinutes->SetValue(v); }
void TTimeSelect::SetSeconds(int v) { FSeconds->SetValue(v); }
void TTimeSelect::SetMilliSeconds(int v) { FMilliSeconds->SetValue(v); }

int TTimeSelect::TotalSeconds() const { return Hours() * 3600 + Minutes() * 60 + Seconds(); }

void TTimeSelect::SetTotalSeconds(int v) {
  SetHours(v / 3600);
  SetMinutes((v % 3600) / 60);
  SetSeconds(v % 60);
}

int64_t TTimeSelect::GetTotalMilliseconds() const {
  return int64_t{Hours()} * 3600000 + int64_t{Minutes()} * 60000 + int64_t{Seconds()} * 1000 +
         MilliSeconds();
}

void TTimeSelect::SetShowMSec(bool show) {
  // Writing the value already in force changes nothing (the width would drift otherwise).
  if (show == FShowMilliSeconds) return;
  FShowMilliSeconds = show;
  FMilliSecPanel->setVisible(show);
  setFixedWidth(width() + (show ? kCellWidth : -kCellWidth));
}

void TTimeSelect::SetEnabled(bool enabled) {
  FEnabled = enabled;
  for (QWidget* w : {static_cast<QWidget*>(FHours), static_cast<QWidget*>(FMinutes),
                     static_cast<QWidget*>(FSeconds), static_cast<QWidget*>(FMilliSeconds),
                     static_cast<QWidget*>(FHourAdjust), static_cast<QWidget*>(FMinAdjust),
                     static_cast<QWidget*>(FSecAdjust), static_cast<QWidget*>(FMilliSecAdjust)})
    w->setEnabled(enabled);
}

void TTimeSelect::SetCaption(const QString& text) {
  FLabel->setText(text);
  FLabel->adjustSize();
}

// Minutes wrapped from 59 to 0: one hour more, unless hours are at their high end.
void TTimeSelect::MinAdjustUp() {
  if (FMinutes->Value() == FMinutes->Low() && FHours->Value() < FHours->High())
    FHours->SetValue(FHours->Value() + 1);
}

void TTimeSelect::MinAdjustDown() {
  if (FMinutes->Value() == FMinutes->High() && FHours->Value() > FHours->Low())
    FHours->SetValue(FHours->Value() - 1);
}

void TTimeSelect::SecAdjustUp() {
  if (FSeconds->Value() != FSeconds->Low()) return;
  if (FMinutes->Value() < FMinutes->High()) {
    FMinutes->SetValue(FMinutes->Value() + 1);
  } else {
    FMinutes->SetValue(FMinutes->Low());
    if (FHours->Value() < FHours->High()) FHours->SetValue(FHours->Value() + 1);
  }
}

void TTimeSelect::SecAdjustDown() {
  if (FSeconds->Value() != FSeconds->High()) return;
  if (FMinutes->Value() > FMinutes->Low()) {
    FMinutes->SetValue(FMinutes->Value() - 1);
  } else {
    FMinutes->SetValue(FMinutes->High());
    if (FHours->Value() > FHours->Low()) FHours->SetValue(FHours->Value() - 1);
  }
}

// Milliseconds wrapped to 0: carry into the seconds and from there into the minutes, but
// never into the hours.
void TTimeSelect::MilliSecAdjustUp() {
  if (FMilliSeconds->Value() != FMilliSeconds->Low()) return;
  if (FSeconds->Value() < FSeconds->High()) {
    FSeconds->SetValue(FSeconds->Value() + 1);
  } else {
    FSeconds->SetValue(FSeconds->Low());
    if (FMinutes->Value() < FMinutes->High()) FMinutes->SetValue(FMinutes->Value() + 1);
  }
}

// The mirror image of the carry: milliseconds wrapped to 900 borrow from the seconds and from
// there from the minutes, never from the hours.
void TTimeSelect::MilliSecAdjustDown() {
  if (FMilliSeconds->Value() != FMilliSeconds->High()) return;
  if (FSeconds->Value() > FSeconds->Low()) {
    FSeconds->SetValue(FSeconds->Value() - 1);
  } else {
    FSeconds->SetValue(FSeconds->High());
    if (FMinutes->Value() > FMinutes->Low()) FMinutes->SetValue(FMinutes->Value() - 1);
  }
}

}  // namespace zerin
