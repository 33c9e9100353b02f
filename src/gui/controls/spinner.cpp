#include "gui/controls/spinner.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "gui/controls/int_field.h"

namespace zerin {
namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;

QToolButton* makeButton(const char* name, Qt::ArrowType arrow, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setArrowType(arrow);
  b->setAutoRepeat(true);
  b->setAutoRepeatDelay(kRepeatDelayMs);
  b->setAutoRepeatInterval(kRepeatIntervalMs);
  b->setFocusPolicy(Qt::NoFocus);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return b;
}

}  // namespace

TSpinner::TSpinner(TIntField* field, int step, QWidget* parent)
    : QWidget(parent),
      field_(field),
      step_(step),
      up_(makeButton("up", Qt::UpArrow, this)),
      down_(makeButton("down", Qt::DownArrow, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up_);
  layout->addWidget(down_);
  connect(up_, &QToolButton::clicked, this, &TSpinner::StepUp);
  connect(down_, &QToolButton::clicked, this, &TSpinner::StepDown);
}

void TSpinner::StepUp() {
  const int v = field_->Value() + step_;
  field_->SetValue(v > field_->High() ? field_->Low() : v);
  Q_EMIT steppedUp();
}

void TSpinner::StepDown() {
  const int v = field_->Value() - step_;
  field_->SetValue(v < field_->Low() ? field_->High() : v);
  Q_EMIT steppedDown();
}

}  // namespace zerin
