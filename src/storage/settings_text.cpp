// The settings keys as one table, and the reading and merging of a settings file's text.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "storage/settings.h"

namespace zerin {

namespace {

template <class T>
struct Bound {
  T Settings::*field;
  T byDefault;
};
using Binding = std::variant<Bound<int>, Bound<bool>, Bound<double>, Bound<std::string>>;

struct SettingKey {
  const char* section;
  const char* key;
  Binding binding;
  // Written only when it differs from its default or the file has it already (a station that
  // never changed it keeps the file it always had).
  bool onlyWhenSet = false;
};

// The keys in the order the window applies them at start-up. The [Channel] keys ch<g> (default
// 1) come between "showcountdown" and "Milli"; they and the series colours are indexed families
// (see below).
const SettingKey kKeys[] = {
    {"Graph", "NPoints", Bound<int>{&Settings::nPoints, 200}},
    {"Graph", "Scroll", Bound<bool>{&Settings::scroll, true}},
    {"Graph", "ShowGraph", Bound<bool>{&Settings::showGraph, true}},
    {"Graph", "ymaxAbs", Bound<double>{&Settings::ymaxAbs, 3}},
    {"Graph", "yminAbs", Bound<double>{&Settings::yminAbs, -45}},
    {"Graph", "yminor", Bound<bool>{&Settings::yminor, true}},
    {"Graph", "ymaxRel", Bound<double>{&Settings::ymaxRel, 1}},
    {"Graph", "yminRel", Bound<double>{&Settings::yminRel, -1}},
    {"Graph", "yminorrel", Bound<bool>{&Settings::yminorRel, true}},
    {"Graph", "ymaxAbsLog", Bound<double>{&Settings::ymaxAbsLog, 3}},
    {"Graph", "yminAbsLog", Bound<double>{&Settings::yminAbsLog, 0}},
    {"Graph", "ymaxRelLog", Bound<double>{&Settings::ymaxRelLog, 2}},
    {"Graph", "yminRelLog", Bound<double>{&Settings::yminRelLog, 0}},
    {"Other", "RPS", Bound<int>{&Settings::rps, 120}},
    {"Measurement", "relative", Bound<bool>{&Settings::relative, false}},
    {"Measurement", "absolute", Bound<bool>{&Settings::absolute, true}},
    {"Measurement", "showcountdown", Bound<bool>{&Settings::showCountdown, true}},
    {"Measurement", "Milli", Bound<int>{&Settings::milli, 500}},
    {"Measurement", "Seconds", Bound<int>{&Settings::seconds, 0}},
    {"Measurement", "Minutes", Bound<int>{&Settings::minutes, 0}},
    {"Measurement", "Hours", Bound<int>{&Settings::hours, 0}},
    {"Measurement", "LMilli", Bound<int>{&Settings::lMilli, 0}},
    {"Measurement", "LSeconds", Bound<int>{&Settings::lSeconds, 0}},
    {"Measurement", "LMinutes", Bound<int>{&Settings::lMinutes, 0}},
    {"Measurement", "LHours", Bound<int>{&Settings::lHours, 0}},
    {"Measurement", "temperature", Bound<bool>{&Settings::temperature, true}},
    {"File", "Data File", Bound<std::string>{&Settings::dataFile, "data"}},
    {"File", "CSV", Bound<bool>{&Settings::csv, false}},
    {"File", "XLS", Bound<bool>{&Settings::xls, false}},
    {"File", "NoFile", Bound<bool>{&Settings::noFile, false}},
    {"File", "StopOnWriteFailure", Bound<bool>{&Settings::stopOnWriteFailure, false}, true},
    {"Store", "Connection", Bound<std::string>{&Settings::storeConnection, ""}, true},
    {"Monitor", "ChangeFromReference", Bound<bool>{&Settings::changeFromReference, false}, true},
    {"Monitor", "MonitorChannels", Bound<std::string>{&Settings::monitorChannels, ""}, true},
    {"Monitor", "LimitDb", Bound<double>{&Settings::limitDb, 0}, true},
    {"Monitor", "ChannelLimits", Bound<std::string>{&Settings::channelLimits, ""}, true},
    {"Monitor", "FloorDbm", Bound<std::string>{&Settings::floorDbm, ""}, true},
    {"Monitor", "CeilingDbm", Bound<std::string>{&Settings::ceilingDbm, ""}, true},
    {"Monitor", "EventDb", Bound<double>{&Settings::eventDb, 0}, true},
    {"Monitor", "EventMinMs", Bound<int>{&Settings::eventMinMs, 10}, true},
    {"Monitor", "RecordIntervalMs", Bound<int>{&Settings::recordIntervalMs, 0}, true},
};

constexpr const char* kChannelSection = "Channel";
constexpr bool kChannelDefault = true;

// The three keys of a series colour in [Graph]: ch<i>r, ch<i>g, ch<i>b.
struct ColorPart {
  char suffix;
  int SeriesColor::*part;
  int byDefault;
};
constexpr ColorPart kColorParts[] = {
    {'r', &SeriesColor::red, 102}, {'g', &SeriesColor::green, 20}, {'b', &SeriesColor::blue, 20}};
constexpr const char* kColorSection = "Graph";

// Sections in the order a new file lists them.
constexpr const char* kSectionOrder[] = {"File", "Measurement", "Channel", "Other", "Graph"};

std::string channelKey(int g) { return "ch" + std::to_string(g); }
std::string colorKey(int i, char suffix) { return "ch" + std::to_string(i) + suffix; }

// --- value texts -------------------------------------------------------------------------------

bool parseValue(std::string_view text, int& out) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return false;
  out = v;
  return true;
}

bool parseValue(std::string_view text, bool& out) {
  int v = 0;
  if (!parseValue(text, v)) return false;
  out = v != 0;
  return true;
}

bool parseValue(std::string_view text, std::string& out) {
  out = std::string(text);
  return true;
}

// A float written with a point, a comma or the user's decimal separator.
bool parseFloat(std::string_view text, const std::string& decimalPoint, double& out) {
  std::string s;
  s.reserve(text.size());
  const bool otherPoint = !decimalPoint.empty() && decimalPoint != "." && decimalPoint != ",";
  for (size_t i = 0; i < text.size();) {
    if (otherPoint && text.substr(i).starts_with(decimalPoint)) {
      s.push_back('.');
      i += decimalPoint.size();
    } else {
      s.push_back(text[i++]);
    }
  }
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.starts_with('+')) {
    s.erase(0, 1);
    if (s.starts_with('-')) return false;
  }
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || !std::isfinite(v)) {
    return false;
  }
  out = v;
  return true;
}

std::string valueText(int v, const RegionalFormats&) { return std::to_string(v); }
std::string valueText(bool v, const RegionalFormats&) { return v ? "1" : "0"; }
// A line break would start a line of its own in the file.
std::string valueText(const std::string& v, const RegionalFormats&) {
  std::string s = v;
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return s;
}
std::string valueText(double v, const RegionalFormats& f) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, f.decimalPoint);
  return s;
}

// --- the file's text ---------------------------------------------------------------------------

// A parser for UTF-8 text with one value per key, without multi-line values, writing "key=value".
struct Ini : CSimpleIniA {
  Ini() : CSimpleIniA(true, false, false) { SetSpaces(false); }
};

// A line that opens a section header without closing it. The parser would take the text from
// there up to the next key as the name of the section of the keys that follow.
bool isBrokenSectionLine(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '[' &&
         line.find(']', first) == std::string_view::npos;
}

// The text as the parser may see it: every line ending in a single LF, without byte-order marks
// at the start of lines, without NUL bytes (the parser would stop there) and without broken section
// header lines (which the parser means to skip).
std::string normalised(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] != '\0') {
      lines += text[i];
    }
  }
  std::string out;
  out.reserve(lines.size());
  for (size_t start = 0; start < lines.size();) {
    const size_t lf = lines.find('\n', start);
    const size_t next = lf == std::string::npos ? lines.size() : lf + 1;
    std::string line = lines.substr(start, next - start);
    // Byte-order marks of joined files, where a name would begin with them.
    for (size_t at = 0; at < line.size();) {
      if (line.compare(at, 3, "\xEF\xBB\xBF") == 0) {
        line.erase(at, 3);
      } else if (line[at] == ' ' || line[at] == '\t') {
        ++at;
      } else {
        break;
      }
    }
    if (!isBrokenSectionLine(line)) out += line;
    start = next;
  }
  return out;
}

// A line that the parser takes as a section header or a key (the others are comments, blank
// lines or lines it skips).
bool isEntryLine(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const char c = line[first];
  if (c == ';' || c == '#') return false;
  if (c == '[') return line.find(']', first) != std::string_view::npos;
  const size_t eq = line.find('=', first);
  return eq != std::string_view::npos && eq != first;
}

// Splits normalised text after its last entry line. The parser drops the comments that follow
// the last entry; they are put back after the merged text.
std::pair<std::string, std::string> splitTrailingComments(const std::string& text) {
  size_t end = 0;  // end of the last entry line, its LF included
  for (size_t start = 0; start < text.size();) {
    const size_t lf = text.find('\n', start);
    const size_t next = lf == std::string::npos ? text.size() : lf + 1;
    if (isEntryLine(std::string_view(text).substr(start, next - start))) end = next;
    start = next;
  }
  return {text.substr(0, end), text.substr(end)};
}

bool usesCrLf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

// Reads the value of `key` into `out`; a missing or unreadable value leaves `out` as it is.
template <class T>
void readInto(const CSimpleIniA& ini, const char* section, const char* key, T& out,
              const std::string& decimalPoint) {
  const char* v = ini.GetValue(section, key, nullptr);
  if (!v) return;
  if constexpr (std::is_same_v<T, double>) {
    parseFloat(v, decimalPoint, out);
  } else {
    parseValue(v, out);
  }
}

}  // namespace

Settings defaultSettings(int totalChannels) {
  Settings s;
  for (const auto& k : kKeys) {
    std::visit([&](const auto& b) { s.*(b.field) = b.byDefault; }, k.binding);
  }
  s.channels.assign(static_cast<size_t>(std::max(totalChannels, 0)), kChannelDefault);
  return s;
}

SeriesColor defaultSeriesColor() {
  SeriesColor c;
  for (const auto& p : kColorParts) c.*(p.part) = p.byDefault;
  return c;
}

DataFileKind selectedDataFileKind(const Settings& s) {
  if (s.csv) return DataFileKind::Csv;
  if (s.xls) return DataFileKind::Xls;
  if (s.noFile) return DataFileKind::NoFile;
  return DataFileKind::None;
}

bool relativeModeSelected(const Settings& s) { return s.relative && !s.absolute; }

Settings parseSettings(std::string_view iniText, int totalChannels, const RegionalFormats& f) {
  Ini ini;
  ini.LoadData(normalised(iniText));
  Settings s = defaultSettings(totalChannels);
  for (const auto& k : kKeys) {
    std::visit(
        [&](const auto& b) { readInto(ini, k.section, k.key, s.*(b.field), f.decimalPoint); },
        k.binding);
  }
  for (size_t g = 0; g < s.channels.size(); ++g) {
    bool active = kChannelDefault;
    readInto(ini, kChannelSection, channelKey(static_cast<int>(g)).c_str(), active, ".");
    s.channels[g] = active;
  }
  return s;
}

std::vector<SeriesColor> parseChannelColors(std::string_view iniText, int seriesCount) {
  Ini ini;
  ini.LoadData(normalised(iniText));
  std::vector<SeriesColor> colors(static_cast<size_t>(std::max(seriesCount, 0)));
  for (size_t i = 0; i < colors.size(); ++i) {
    for (const auto& p : kColorParts) {
      int v = p.byDefault;
      const std::string key = colorKey(static_cast<int>(i), p.suffix);
      if (ini.GetValue(kColorSection, key.c_str(), nullptr)) colors[i].saved = true;
      readInto(ini, kColorSection, key.c_str(), v, ".");
      colors[i].*(p.part) = v & 0xFF;
    }
  }
  return colors;
}

std::string mergeSettings(std::string_view oldText, const Settings& s, const RegionalFormats& f) {
  const auto [head, tail] = splitTrailingComments(normalised(oldText));
  Ini ini;
  ini.LoadData(head);
  for (const char* section : kSectionOrder) ini.SetValue(section, nullptr, nullptr);
  for (const auto& k : kKeys) {
    std::visit(
        [&](const auto& b) {
          const std::string text = valueText(s.*(b.field), f);
          if (k.onlyWhenSet && s.*(b.field) == b.byDefault && !ini.GetValue(k.section, k.key))
            return;
          ini.SetValue(k.section, k.key, text.c_str());
        },
        k.binding);
  }
  for (size_t g = 0; g < s.channels.size(); ++g) {
    ini.SetValue(kChannelSection, channelKey(static_cast<int>(g)).c_str(),
                 valueText(static_cast<bool>(s.channels[g]), f).c_str());
  }
  for (size_t i = 0; i < s.colors.size(); ++i) {
    for (const auto& p : kColorParts) {
      ini.SetValue(kColorSection, colorKey(static_cast<int>(i), p.suffix).c_str(),
                   valueText(s.colors[i].*(p.part) & 0xFF, f).c_str());
    }
  }
  std::string body;
  ini.Save(body);

  std::string text;
  if (head.empty() && !tail.empty()) {
    // A file of comments alone: they go on top, laid out as the parser writes a file comment
    // and the comment of the first section.
    Ini withComments;
    withComments.LoadData(tail + "\n" + body);
    withComments.Save(text);
  } else {
    text = body + tail;
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  if (!usesCrLf(oldText)) return text;
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace zerin
