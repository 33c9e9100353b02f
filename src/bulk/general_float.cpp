#include "bulk/general_float.h"

#include <charconv>
#include <cmath>

namespace zerin {

namespace {
void appendWithPoint(std::string& out, const char* begin, const char* end,
                     std::string_view decimalPoint) {
  for (const char* p = begin; p != end; ++p) {
    if (*p == '.')
      out.append(decimalPoint);
    else
      out.push_back(*p);
  }
}
}  // namespace

void AppendGeneralFloat(std::string& out, double v, std::string_view decimalPoint) {
  if (std::isnan(v)) {
    out += "NAN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-INF" : "INF";
    return;
  }
  if (v == 0) {
    out.push_back('0');
    return;
  }
  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  int n = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;

  if (negative) out.push_back('-');
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out.push_back('0');
      out.append(decimalPoint);
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<size_t>(n));
    } else {
      const int whole = exponent + 1;
      for (int i = 0; i < whole; ++i) out.push_back(i < n ? digits[i] : '0');
      if (n > whole) {
        out.append(decimalPoint);
        out.append(digits + whole, static_cast<size_t>(n - whole));
      }
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.append(decimalPoint);
    out.append(digits + 1, static_cast<size_t>(n - 1));
  }
  out.push_back('E');
  char e[8];
  const auto er = std::to_chars(e, e + sizeof e, exponent);
  out.append(e, er.ptr);
}

std::string GeneralFloatText(double v, std::string_view decimalPoint) {
  std::string s;
  AppendGeneralFloat(s, v, decimalPoint);
  return s;
}

void AppendFixed(std::string& out, double v, int decimals, std::string_view decimalPoint) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    out.push_back('?');
    return;
  }
  appendWithPoint(out, buf, r.ptr, decimalPoint);
}

}  // namespace zerin
