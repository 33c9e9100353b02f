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
// Appends v with `decimals` decimals ("%.3f").
void AppendFixed(std::string& out, double v, int decimals, std::string_view decimalPoint);

}  // namespace zerin
