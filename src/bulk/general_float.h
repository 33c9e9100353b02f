// Numbers of the bulk export: the general floating-point text (up to 15 significant digits,
// trailing zeros dropped, no fixed number of decimals; scientific with "E" below 0.00001 or
// beyond 15 digits before the point) and fixed decimals, both with the regional decimal point.
#pragma once

#include <string>
#include <string_view>

namespace zerin {

// Appends the general text of v ("-23.4567890123457", "0.00001", "1.5E-6", "1E20", "0").
void AppendGeneralFloat(std::string& out, double v, std::string_view decimalPoint);
std::string GeneralFloatText(double v, std::string_view decimalPoint = ".");
// The 15 significant digits and the decimal exponent of a finite v > 0, correctly rounded (ties
// to even): d.dddddddddddddd x 10^exponent. Integer arithmetic where v lies in 1e-5 .. 1e15 (the
// export's numbers), the standard library elsewhere; the reference always takes the latter.
struct Digits15 {
  char digits[15];
  int exponent;
};
Digits15 RoundTo15Digits(double v);
Digits15 RoundTo15DigitsReference(double v);

// Appends v with `decimals` decimals ("%.3f").
void AppendFixed(std::string& out, double v, int decimals, std::string_view decimalPoint);

}  // namespace zerin
