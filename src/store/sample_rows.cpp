// The binary form: a header, then per row the number of columns and each column as its length
// and its bytes, all integers big-endian; a trailer of -1. An array column holds its number of
// dimensions, a flag for NULL elements, the element type, per dimension its length and lower
// bound, then each element as its length and its bytes.
#include "store/sample_rows.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "store/store_time.h"

namespace zerin {

namespace {

// Element types of the arrays, as the server numbers its built-in types.
constexpr uint32_t kBoolType = 16;
constexpr uint32_t kFloat8Type = 701;

// Days from 1970-01-01 to 2000-01-01, the server's epoch.
constexpr int64_t kServerEpochDays = 10957;

// Room for `n` more bytes at the end of `out`.
char* grow(std::string& out, size_t n) {
  const size_t start = out.size();
  out.resize(start + n);
  return out.data() + start;
}

// Big-endian integers into room made beforehand; each returns the place after what it wrote.
char* at16(char* p, uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
  return p + 2;
}

char* at32(char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
  return p + 4;
}

char* at64(char* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
  return p + 8;
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// The decimal digits text[at, at + n) as a number; false when one is not a digit.
bool digits(const std::string& text, size_t at, size_t n, int& v) {
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool TimestampMicros(const std::string& text, int64_t& micros) {
  // "YYYY-MM-DD HH:MM:SS", then optionally "." and 1 to 6 digits, then optionally the zone.
  std::string wall;
  bool hasZone = false;
  int offset = 0;
  if (!SplitZone(text, wall, hasZone, offset)) return false;
  if (wall.size() == 20 || wall.size() > 26 || wall[10] != ' ') return false;
  int y, mo, d, h, mi, s, frac = 0;
  if (!digits(wall, 0, 4, y) || !digits(wall, 5, 2, mo) || !digits(wall, 8, 2, d) ||
      !digits(wall, 11, 2, h) || !digits(wall, 14, 2, mi) || !digits(wall, 17, 2, s))
    return false;
  if (wall.size() > 19) {
    const size_t n = wall.size() - 20;
    if (!digits(wall, 20, n, frac)) return false;
    for (size_t i = n; i < 6; ++i) frac *= 10;
  }
  // The server reads a second 60 and year 0 in ways of its own: those stay with it.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return false;
  if (!hasZone) offset = LocalOffsetSeconds(y, mo, d, h, mi, s);
  const int64_t days = daysFromCivil(y, mo, d) - kServerEpochDays;
  micros = ((days * 24 + h) * 60 + mi) * 60 * int64_t{1000000} + s * int64_t{1000000} + frac -
           int64_t{offset} * 1000000;
  return true;
}

bool UuidBytes(const std::string& text, uint8_t (&bytes)[16]) {
  if (text.size() != 36) return false;
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (at == 8 || at == 13 || at == 18 || at == 23) {
      if (text[at] != '-') return false;
      ++at;
    }
    const int hi = hexValue(text[at]), lo = hexValue(text[at + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    at += 2;
  }
  return true;
}

bool BinaryEncodable(const StoreSample& s) {
  int64_t micros;
  uint8_t uuid[16];
  return UuidBytes(s.run, uuid) && TimestampMicros(s.takenAt, micros);
}

void AppendBinaryCopyHeader(std::string& out) {
  out.append("PGCOPY\n\377\r\n\0", 11);
  at32(at32(grow(out, 8), 0), 0);  // no flags, no header extension
}

void AppendBinaryCopyTrailer(std::string& out) { at16(grow(out, 2), 0xffff); }

bool AppendBinarySampleRow(std::string& out, const StoreSample& s) {
  uint8_t uuid[16];
  int64_t takenAt;
  if (!UuidBytes(s.run, uuid) || !TimestampMicros(s.takenAt, takenAt)) return false;
  const auto n = static_cast<uint32_t>(s.values.size());
  // An array without elements has no dimensions.
  const uint32_t arrayHead = n ? 20 : 12;
  const uint32_t readingsSize = arrayHead + n * (4 + 8);
  const uint32_t standInSize = arrayHead + n * (4 + 1);
  char* p = grow(out, 2 + (4 + 16) + 3 * (4 + 8) + (4 + readingsSize) + (4 + standInSize));
  p = at16(p, 6);  // columns
  p = at32(p, 16);
  std::memcpy(p, uuid, 16);
  p += 16;
  p = at64(at32(p, 8), static_cast<uint64_t>(s.number));
  p = at64(at32(p, 8), static_cast<uint64_t>(takenAt));
  p = at64(at32(p, 8), std::bit_cast<uint64_t>(s.temperature));

  const auto arrayStart = [&](uint32_t size, uint32_t type) {
    p = at32(p, size);
    p = at32(p, n ? 1 : 0);  // dimensions
    p = at32(p, 0);          // no NULL elements
    p = at32(p, type);
    if (!n) return;
    p = at32(p, n);
    p = at32(p, 1);  // lower bound
  };
  arrayStart(readingsSize, kFloat8Type);
  for (double v : s.values) p = at64(at32(p, 8), std::bit_cast<uint64_t>(v));
  arrayStart(standInSize, kBoolType);
  for (size_t i = 0; i < n; ++i) {
    p = at32(p, 1);
    *p++ = static_cast<char>(i < s.standIn.size() && s.standIn[i] ? 1 : 0);
  }
  return true;
}

void AppendServerNumber(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v > 0 ? "Infinity" : "-Infinity";
  } else {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
}

void AppendTextSampleRow(std::string& out, const StoreSample& s) {
  AppendTabEscaped(out, s.run);
  out += '\t';
  out += std::to_string(s.number);
  out += '\t';
  AppendTabEscaped(out, WithZone(s.takenAt));
  out += '\t';
  AppendServerNumber(out, s.temperature);
  out += "\t{";
  for (size_t i = 0; i < s.values.size(); ++i) {
    if (i) out += ',';
    AppendServerNumber(out, s.values[i]);
  }
  out += "}\t{";
  for (size_t i = 0; i < s.values.size(); ++i) {
    if (i) out += ',';
    out += i < s.standIn.size() && s.standIn[i] ? 't' : 'f';
  }
  out += "}\n";
}

}  // namespace zerin
