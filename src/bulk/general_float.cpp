#include "bulk/general_float.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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

namespace {

// v as d.dddddddddddddd x 10^exponent, correctly rounded to 15 significant digits, through the
// standard library.
void roundedDigits(double v, char (&digits)[15], int& exponent) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const char* p = buf;
  int n = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  while (n < 15) digits[n++] = '0';
  exponent = 0;
  if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
}

#if defined(__SIZEOF_INT128__)
constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// round(v x 10^k) for v = m x 2^e exactly (ties to even), as long as it fits 64 bits.
bool scaledRound(uint64_t m, int e, int k, uint64_t& out) {
  unsigned __int128 x = static_cast<unsigned __int128>(m) * kPow10[k];
  if (e >= 0) {
    if (e > 60) return false;
    x <<= e;
  } else {
    const int shift = -e;
    if (shift >= 127) return false;
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 rest = x & ((half << 1) - 1);
    x >>= shift;
    if (rest > half || (rest == half && (x & 1))) ++x;
  }
  if (x >> 64) return false;
  out = static_cast<uint64_t>(x);
  return true;
}

// The same digits for 1e-5 <= v < 1e15 in integer arithmetic (no text round trip).
bool fastDigits(double v, char (&digits)[15], int& exponent) {
  if (!(v >= 1e-5 && v < 1e15)) return false;
  int e2 = 0;
  const double f = std::frexp(v, &e2);  // v = f x 2^e2, 0.5 <= f < 1
  const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
  e2 -= 53;
  // First guess of the decimal exponent from the binary one; corrected below.
  int e10 = static_cast<int>(std::floor((e2 + 52) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 14 - e10;
    if (k < 0 || k > 19) return false;
    uint64_t n = 0;
    if (!scaledRound(m, e2, k, n)) return false;
    if (n > kPow10[15]) {  // the guess was too small
      ++e10;
      continue;
    }
    if (n < kPow10[14]) {  // ... too large
      --e10;
      continue;
    }
    if (n == kPow10[15]) {  // rounded up to the next power of ten
      n = kPow10[14];
      ++e10;
    }
    for (int i = 14; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    exponent = e10;
    return true;
  }
  return false;
}
#else
bool fastDigits(double, char (&)[15], int&) { return false; }
#endif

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
  const bool negative = v < 0;
  const Digits15 d = RoundTo15Digits(std::fabs(v));
  const char* digits = d.digits;
  const int exponent = d.exponent;
  int n = 15;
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

Digits15 RoundTo15Digits(double v) {
  Digits15 d;
  if (!fastDigits(v, d.digits, d.exponent)) roundedDigits(v, d.digits, d.exponent);
  return d;
}

Digits15 RoundTo15DigitsReference(double v) {
  Digits15 d;
  roundedDigits(v, d.digits, d.exponent);
  return d;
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
