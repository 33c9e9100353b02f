// The binary form: a header, then per row the number of columns and each column as its length
// and its bytes, all integers big-endian; a trailer of -1. An array column holds its number of
// dimensions, a flag for NULL elements, the element type, per dimension its length and lower
// bound, then each element as its length and its bytes.
#include "store/sample_rows.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace zerin {

namespace {

// Element types of the arrays, as the server numbers its built-in types.
constexpr uint32_t kBoolType = 16;
constexpr uint32_t kFloat8Type = 701;

// Days from 1970-01-01 to 2000-01-01, the server's epoch.
constexpr int64_t kServerEpochDays = 10957;

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void put32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 4);
}

void put64(std::string& out, uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (56 - 8 * i));
  out.append(b, 8);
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
  // "YYYY-MM-DD HH:MM:SS", then optionally "." and 1 to 6 digits.
  if (text.size() < 19 || text.size() == 20 || text.size() > 26) return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  int y, mo, d, h, mi, s, frac = 0;
  if (!digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d) ||
      !digits(text, 11, 2, h) || !digits(text, 14, 2, mi) || !digits(text, 17, 2, s))
    return false;
  if (text.size() > 19) {
    const size_t n = text.size() - 20;
    if (text[19] != '.' || !digits(text, 20, n, frac)) return false;
    for (size_t i = n; i < 6; ++i) frac *= 10;
  }
  // The server reads a second 60 and year 0 in ways of its own: those stay with it.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return false;
  const int64_t days = daysFromCivil(y, mo, d) - kServerEpochDays;
  micros = ((days * 24 + h) * 60 + mi) * 60 * int64_t{1000000} + s * int64_t{1000000} + frac;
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
  put32(out, 0);  // flags
  put32(out, 0);  // no header extension
}

void AppendBinaryCopyTrailer(std::string& out) { put16(out, 0xffff); }

bool AppendBinarySampleRow(std::string& out, const StoreSample& s) {
  uint8_t uuid[16];
  int64_t takenAt;
  if (!UuidBytes(s.run, uuid) || !TimestampMicros(s.takenAt, takenAt)) return false;
  const auto n = static_cast<uint32_t>(s.values.size());
  // An array without elements has no dimensions.
  const uint32_t arrayHead = n ? 20 : 12;
  out.reserve(out.size() + 64 + 2 * arrayHead + n * 17);
  put16(out, 6);
  put32(out, 16);
  out.append(reinterpret_cast<const char*>(uuid), 16);
  put32(out, 8);
  put64(out, static_cast<uint64_t>(s.number));
  put32(out, 8);
  put64(out, static_cast<uint64_t>(takenAt));
  put32(out, 8);
  put64(out, std::bit_cast<uint64_t>(s.temperature));

  const auto arrayStart = [&](uint32_t elementSize, uint32_t type) {
    put32(out, arrayHead + n * (4 + elementSize));
    put32(out, n ? 1 : 0);  // dimensions
    put32(out, 0);          // no NULL elements
    put32(out, type);
    if (!n) return;
    put32(out, n);
    put32(out, 1);  // lower bound
  };
  arrayStart(8, kFloat8Type);
  for (double v : s.values) {
    put32(out, 8);
    put64(out, std::bit_cast<uint64_t>(v));
  }
  arrayStart(1, kBoolType);
  for (size_t i = 0; i < n; ++i) {
    put32(out, 1);
    out += static_cast<char>(i < s.standIn.size() && s.standIn[i] ? 1 : 0);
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
  AppendTabEscaped(out, s.takenAt);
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
