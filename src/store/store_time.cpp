#include "store/store_time.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zerin {

namespace {

bool digitsAt(const std::string& s, size_t at, size_t n, int& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// The name below a "zoneinfo/" folder in a path to a zone file.
std::string zoneOfPath(const std::string& path) {
  const std::string mark = "zoneinfo/";
  const size_t at = path.rfind(mark);
  return at == std::string::npos ? std::string() : path.substr(at + mark.size());
}

}  // namespace

void FormatStoreTime(const LocalDateTime& t, int utcOffsetSeconds, char* text) {
  int n = std::snprintf(text, kStoreTimeSize, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month,
                        t.day, t.hour, t.minute, t.second, t.msec);
  if (utcOffsetSeconds != kNoUtcOffset && n > 0 && n < 30) {
    const int off = std::abs(utcOffsetSeconds) / 60;
    std::snprintf(text + n, kStoreTimeSize - static_cast<size_t>(n), "%c%02d:%02d",
                  utcOffsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  }
}

std::string StoreTimeText(const LocalDateTime& t, int utcOffsetSeconds) {
  char text[kStoreTimeSize];
  FormatStoreTime(t, utcOffsetSeconds, text);
  return text;
}

int CurrentUtcOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

bool SplitZone(const std::string& text, std::string& wall, bool& hasZone, int& offsetSeconds) {
  int v;
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
      (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
    return false;
  for (size_t at : {0, 5, 8, 11, 14, 17})
    if (!digitsAt(text, at, at == 0 ? 4 : 2, v)) return false;
  size_t end = 19;
  if (end < text.size() && text[end] == '.') {
    ++end;
    const size_t first = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == first) return false;
  }
  wall = text.substr(0, end);
  offsetSeconds = 0;
  hasZone = end < text.size();
  if (!hasZone) return true;
  const std::string zone = text.substr(end);
  if (zone == "Z") return true;
  if (zone[0] != '+' && zone[0] != '-') return false;
  int h = 0, m = 0;
  const bool ok =
      (zone.size() == 3 && digitsAt(zone, 1, 2, h)) ||
      (zone.size() == 5 && digitsAt(zone, 1, 2, h) && digitsAt(zone, 3, 2, m)) ||
      (zone.size() == 6 && zone[3] == ':' && digitsAt(zone, 1, 2, h) && digitsAt(zone, 4, 2, m));
  if (!ok || h > 15 || m > 59) return false;
  offsetSeconds = (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  return true;
}

int LocalOffsetSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && tm.tm_year != 69) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

std::string WithZone(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  std::string wall;
  bool hasZone = false;
  int offset = 0;
  if (!SplitZone(trimmed, wall, hasZone, offset) || hasZone) return text;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  digitsAt(wall, 0, 4, y);
  digitsAt(wall, 5, 2, mo);
  digitsAt(wall, 8, 2, d);
  digitsAt(wall, 11, 2, h);
  digitsAt(wall, 14, 2, mi);
  digitsAt(wall, 17, 2, s);
  // Only the offset's text is wanted: it follows the 23 characters of the time.
  return wall + StoreTimeText({}, LocalOffsetSeconds(y, mo, d, h, mi, s)).substr(23);
}

LocalDateTime LocalTimeOf(int64_t epochMillis, int* utcOffsetSeconds) {
  int64_t seconds = epochMillis / 1000, ms = epochMillis % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  if (utcOffsetSeconds) *utcOffsetSeconds = static_cast<int>(tm.tm_gmtoff);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string LocalTimeText(int64_t epochMillis, bool millis) {
  const std::string text = StoreTimeText(LocalTimeOf(epochMillis));
  return millis ? text : text.substr(0, 19);
}

bool LocalDayBounds(const std::string& day, int64_t& from, int64_t& to) {
  int y = 0, m = 0, d = 0;
  if (day.size() != 10 || day[4] != '-' || day[7] != '-' || !digitsAt(day, 0, 4, y) ||
      !digitsAt(day, 5, 2, m) || !digitsAt(day, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  for (int k = 0; k < 2; ++k) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d + k;
    tm.tm_isdst = -1;
    (k == 0 ? from : to) = static_cast<int64_t>(std::mktime(&tm));
  }
  return true;
}

std::string StationZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (!name.empty() && name[0] == '/') return zoneOfPath(name);
    // A rule written out ("CET-1CEST,M3.5.0,M10.5.0/3") names no zone the server knows.
    for (char c : name)
      if (c == ',' || (c >= '0' && c <= '9' && name.find('/') == std::string::npos &&
                       name.rfind("Etc", 0) != 0))
        return {};
    return name;
  }
  char link[PATH_MAX];
  const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) return zoneOfPath(std::string(link, static_cast<size_t>(n)));
  return {};
}

}  // namespace zerin
