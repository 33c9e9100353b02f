#include "gui/controls/int_field.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace zerin {

TIntField::TIntField(const QString& lowText, const QString& highText, QWidget* parent)
    : QLineEdit(parent),
      lowText_(lowText),
      highText_(highText),
      low_(lowText.toInt()),
      high_(highText.toInt()),
      value_(low_) {
  // One digit more than the high end allows, so that a too large entry is reported rather
  // than silently swallowed.
  const QString pattern = QStringLiteral("[0-9]{0,%1}").arg(highText.size() + 1);
  setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
  setText(format(value_));
  connect(this, &QLineEdit::editingFinished, this, &TIntField::Commit);
}

// The low text sets the least number of digits shown ("000" for the milliseconds).
QString TIntField::format(int v) const {
  return QStringLiteral("%1").arg(v, static_cast<int>(lowText_.size()), 10, QLatin1Char('0'));
}

bool TIntField::parse(const QString& text, int& v) const {
  if (text.isEmpty()) {
    v = 0;
  } else {
    bool ok = false;
    v = text.toInt(&ok);
    if (!ok) return false;
  }
  return v >= low_ && v <= high_;
}

void TIntField::SetValue(int v) {
  value_ = std::clamp(v, low_, high_);
  setText(format(value_));
}

int TIntField::Value() const {
  int v = 0;
  return parse(text(), v) ? v : value_;
}

bool TIntField::Commit() {
  int v = 0;
  if (parse(text(), v)) {
    value_ = v;
    if (text() != format(v)) setText(format(v));
    return true;
  }
  // Put the last good value back before reporting, so that a message box taking the focus
  // finds a valid field.
  setText(format(value_));
  Q_EMIT inputError();
  return false;
}

void TIntField::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  selectAll();
}

}  // namespace zerin
