#include "storage/regional.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <charconv>

namespace zerin {

namespace {

// Removes the time-zone fields ("t" outside quotes) and the spaces they leave behind.
QString withoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

}  // namespace

RegionalFormats regionalFormatsFor(const QLocale& locale) {
  RegionalFormats f;
  f.locale = locale;
  f.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
  f.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
  f.decimalPoint = locale.decimalPoint().toStdString();
  f.csvSeparator = csvSeparatorFor(f.decimalPoint);
  return f;
}

RegionalFormats userRegionalFormats() { return regionalFormatsFor(QLocale()); }

char csvSeparatorFor(const std::string& decimalPoint) {
  return decimalPoint.find(',') == std::string::npos ? ',' : ';';
}

std::string dateText(const LocalDateTime& t, const RegionalFormats& f) {
  return f.locale.toString(QDate(t.year, t.month, t.day), f.shortDateFormat).toStdString();
}

std::string timeText(const LocalDateTime& t, const RegionalFormats& f) {
  return f.locale.toString(QTime(t.hour, t.minute, t.second, t.msec), f.longTimeFormat)
      .toStdString();
}

std::string fixedText(double value, int decimals, int width, const std::string& decimalPoint) {
  char buf[400];  // the largest double in fixed notation has 309 digits before the point
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                               std::clamp(decimals, 0, 20));
  if (r.ec != std::errc()) return "?";
  std::string s(buf, r.ptr);
  if (const auto dot = s.find('.'); dot != std::string::npos && decimalPoint != ".") {
    s.replace(dot, 1, decimalPoint);
  }
  const int pad = width - static_cast<int>(r.ptr - buf);
  if (pad > 0) s.insert(0, static_cast<size_t>(pad), ' ');
  return s;
}

}  // namespace zerin
