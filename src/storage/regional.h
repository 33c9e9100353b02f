// The operator's regional formats: short date, long time and decimal separator, taken from the
// default locale (the system's unless the program or a test pinned another with
// QLocale::setDefault), and the CSV field separator that goes with them.
#pragma once

#include <QLocale>
#include <QString>
#include <string>

#include "seams/clock.h"

namespace zerin {

struct RegionalFormats {
  QLocale locale;
  QString shortDateFormat;
  QString longTimeFormat;  // the locale's long time format without its time-zone part
  std::string decimalPoint;
  char csvSeparator = ',';
};

// The formats of `locale`.
RegionalFormats regionalFormatsFor(const QLocale& locale);
// The formats in force: those of the default locale.
RegionalFormats userRegionalFormats();

// "," where the decimal separator is a point; ";" where it is a comma, so that a number never
// splits into two fields (what spreadsheet programs of those regions expect).
char csvSeparatorFor(const std::string& decimalPoint);

std::string dateText(const LocalDateTime& t, const RegionalFormats& f);
std::string timeText(const LocalDateTime& t, const RegionalFormats& f);

// Fixed notation with `decimals` decimals and the separator `decimalPoint`, padded with spaces on
// the left to at least `width` characters ("%8.4f" is fixedText(v, 4, 8, ...)).
std::string fixedText(double value, int decimals, int width, const std::string& decimalPoint);

}  // namespace zerin
