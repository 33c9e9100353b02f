// Small factories for the window's controls: each gives the control its object name, caption
// and start value, so the page builders read like the layout they build.
#pragma once

#include <QString>
#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace zerin::ui {

QCheckBox* check(const char* name, const QString& text, bool checked = false);
QRadioButton* radio(const char* name, const QString& text, bool checked = false);
QPushButton* button(const char* name, const QString& text);
// `name` may be nullptr for plain captions.
QLabel* label(const char* name, const QString& text);
QGroupBox* group(const char* name, const QString& title);
QFrame* panel(const char* name);
// Integer field; `buttons` false gives a plain entry field.
QSpinBox* intField(const char* name, int low, int high, int value, bool buttons = true);
QDoubleSpinBox* realField(const char* name, double low, double high, double step, double value);

// A row of widgets (nullptr = stretch), left to right.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets);
// A column of widgets (nullptr = stretch), top to bottom, inside `parent`.
QVBoxLayout* column(QWidget* parent, std::initializer_list<QWidget*> widgets);
// A caption in front of a field.
QHBoxLayout* captioned(const QString& caption, QWidget* field);

}  // namespace zerin::ui
