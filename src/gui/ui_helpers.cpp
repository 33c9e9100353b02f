#include "gui/ui_helpers.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zerin::ui {

namespace {

template <class W>
W* named(W* w, const char* name) {
  if (name) w->setObjectName(QLatin1String(name));
  return w;
}

}  // namespace

QCheckBox* check(const char* name, const QString& text, bool checked) {
  auto* box = named(new QCheckBox(text), name);
  box->setChecked(checked);
  return box;
}

QRadioButton* radio(const char* name, const QString& text, bool checked) {
  auto* button = named(new QRadioButton(text), name);
  button->setChecked(checked);
  return button;
}

QPushButton* button(const char* name, const QString& text) {
  return named(new QPushButton(text), name);
}

QLabel* label(const char* name, const QString& text) { return named(new QLabel(text), name); }

QGroupBox* group(const char* name, const QString& title) {
  return named(new QGroupBox(title), name);
}

QFrame* panel(const char* name) { return named(new QFrame, name); }

QSpinBox* intField(const char* name, int low, int high, int value, bool buttons) {
  auto* field = named(new QSpinBox, name);
  field->setRange(low, high);
  field->setValue(value);
  if (!buttons) field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return field;
}

QDoubleSpinBox* realField(const char* name, double low, double high, double step, double value) {
  auto* field = named(new QDoubleSpinBox, name);
  field->setDecimals(1);
  field->setRange(low, high);
  field->setSingleStep(step);
  field->setValue(value);
  return field;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
  auto* layout = new QHBoxLayout;
  for (QWidget* w : widgets) {
    if (w)
      layout->addWidget(w);
    else
      layout->addStretch(1);
  }
  return layout;
}

QVBoxLayout* column(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* layout = new QVBoxLayout(parent);
  for (QWidget* w : widgets) {
    if (w)
      layout->addWidget(w);
    else
      layout->addStretch(1);
  }
  return layout;
}

QHBoxLayout* captioned(const QString& caption, QWidget* field) {
  auto* layout = new QHBoxLayout;
  layout->addWidget(new QLabel(caption));
  layout->addWidget(field);
  layout->addStretch(1);
  return layout;
}

}  // namespace zerin::ui
