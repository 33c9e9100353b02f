// Fuzz target for the settings file: any bytes as the file's text. Reading never fails and gives
// well-formed settings; saving them gives a text that reads back as the same settings, keeps
// every key we do not own, and saving that text again changes no line.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/settings.h"

namespace {

constexpr int kChannels = 6;
constexpr int kSeries = 3;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
  }
}

bool nearlyEqual(double a, double b) {
  return std::fabs(a - b) <= 1e-14 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

// Equal, the floats within the precision of their saved text (15 significant digits).
bool sameSettings(zerin::Settings a, const zerin::Settings& b) {
  double* af[] = {&a.ymaxAbs,    &a.yminAbs,    &a.ymaxRel,    &a.yminRel,
                  &a.ymaxAbsLog, &a.yminAbsLog, &a.ymaxRelLog, &a.yminRelLog};
  const double bf[] = {b.ymaxAbs,    b.yminAbs,    b.ymaxRel,    b.yminRel,
                       b.ymaxAbsLog, b.yminAbsLog, b.ymaxRelLog, b.yminRelLog};
  for (size_t i = 0; i < std::size(bf); ++i) {
    if (!nearlyEqual(*af[i], bf[i])) return false;
    *af[i] = bf[i];
  }
  return a == b;
}

// A key that the settings own (they overwrite it on save).
bool ownKey(const std::string& section, const std::string& key) {
  const auto is = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };
  static const char* const scalar[][2] = {{"Graph", "NPoints"},
                                          {"Graph", "Scroll"},
                                          {"Graph", "ShowGraph"},
                                          {"Graph", "ymaxAbs"},
                                          {"Graph", "yminAbs"},
                                          {"Graph", "yminor"},
                                          {"Graph", "ymaxRel"},
                                          {"Graph", "yminRel"},
                                          {"Graph", "yminorrel"},
                                          {"Graph", "ymaxAbsLog"},
                                          {"Graph", "yminAbsLog"},
                                          {"Graph", "ymaxRelLog"},
                                          {"Graph", "yminRelLog"},
                                          {"Other", "RPS"},
                                          {"Measurement", "relative"},
                                          {"Measurement", "absolute"},
                                          {"Measurement", "showcountdown"},
                                          {"Measurement", "Milli"},
                                          {"Measurement", "Seconds"},
                                          {"Measurement", "Minutes"},
                                          {"Measurement", "Hours"},
                                          {"Measurement", "LMilli"},
                                          {"Measurement", "LSeconds"},
                                          {"Measurement", "LMinutes"},
                                          {"Measurement", "LHours"},
                                          {"Measurement", "temperature"},
                                          {"File", "Data File"},
                                          {"File", "CSV"},
                                          {"File", "XLS"},
                                          {"File", "NoFile"}};
  for (const auto& k : scalar) {
    if (is(section, k[0]) && is(key, k[1])) return true;
  }
  for (int g = 0; g < kChannels; ++g) {
    if (is(section, "Channel") && is(key, ("ch" + std::to_string(g)).c_str())) return true;
  }
  for (int i = 0; i < kSeries; ++i) {
    for (const char part : {'r', 'g', 'b'}) {
      const std::string k = "ch" + std::to_string(i) + part;
      if (is(section, "Graph") && is(key, k.c_str())) return true;
    }
  }
  return false;
}

// Text that the parser misreads on its own: a NUL byte ends its input, a byte-order mark after
// the start becomes part of a name (and a different name once saved at the start), and a line
// that opens a section header without closing it makes the following lines part of a section
// name. The settings reader removes these before parsing, so the original is compared only
// without them.
bool parserMisreads(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // the parser skips a byte-order mark
  if (text.find('\0') != std::string::npos) return true;
  if (text.find("\xEF\xBB\xBF") != std::string::npos) return true;  // read as part of a name
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[' && line.find(']') == std::string::npos) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

void checkUnknownKeysKept(const std::string& before, const std::string& after) {
  CSimpleIniA a(true, false, false), b(true, false, false);
  a.LoadData(before);
  b.LoadData(after);
  CSimpleIniA::TNamesDepend sections;
  a.GetAllSections(sections);
  for (const auto& s : sections) {
    CSimpleIniA::TNamesDepend keys;
    a.GetAllKeys(s.pItem, keys);
    for (const auto& k : keys) {
      if (ownKey(s.pItem, k.pItem)) continue;
      const char* v = b.GetValue(s.pItem, k.pItem, nullptr);
      check(v && std::strcmp(v, a.GetValue(s.pItem, k.pItem, "")) == 0, "unknown key lost");
    }
  }
}

std::string withoutBlankLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of("\r \t") != std::string::npos) out += line + '\n';
    start = end + 1;
  }
  return out;
}

void run(const std::string& text, const zerin::RegionalFormats& f) {
  zerin::Settings s1 = zerin::parseSettings(text, kChannels, f);
  check(s1.channels.size() == kChannels, "channel count");
  s1.colors = zerin::parseChannelColors(text, kSeries);
  check(s1.colors.size() == kSeries, "series count");
  for (const auto& c : s1.colors) {
    for (const int part : {c.red, c.green, c.blue}) check(part >= 0 && part <= 255, "colour part");
  }
  for (const double v : {s1.ymaxAbs, s1.yminAbs, s1.ymaxRel, s1.yminRel, s1.ymaxAbsLog,
                         s1.yminAbsLog, s1.ymaxRelLog, s1.yminRelLog}) {
    check(std::isfinite(v), "axis limit not finite");
  }

  const std::string t1 = zerin::mergeSettings(text, s1, f);
  zerin::Settings s2 = zerin::parseSettings(t1, kChannels, f);
  s2.colors = zerin::parseChannelColors(t1, kSeries);
  check(sameSettings(s2, s1), "saved settings read back differently");
  if (!parserMisreads(text)) checkUnknownKeysKept(text, t1);
  checkUnknownKeysKept(t1, zerin::mergeSettings(t1, s1, f));

  // The parser lays out blank lines around comments in its own way; the lines themselves stay.
  const std::string t2 = zerin::mergeSettings(t1, s2, f);
  check(withoutBlankLines(t2) == withoutBlankLines(t1), "saving again changed the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zerin::RegionalFormats english =
      zerin::regionalFormatsFor(QLocale(QLocale::English, QLocale::UnitedStates));
  static const zerin::RegionalFormats german =
      zerin::regionalFormatsFor(QLocale(QLocale::German, QLocale::Germany));
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text, english);
  run(text, german);
  return 0;
}
