#include "bulk/capture_clock.h"

#include <cmath>
#include <cstdio>

namespace zerin {

std::string TimeLeftText(double minutesLeft) {
  // Split on whole seconds: 60.0833... minutes is 3604.99999... seconds in binary.
  double total = std::floor(minutesLeft * 60.0 + 1e-6);
  if (!std::isfinite(total)) total = 0;
  total = std::fmax(std::fmin(total, 2.0e9), -2.0e9);
  const double h = std::floor(total / 3600);
  const double rest = total - 3600 * h;
  const double m = std::floor(rest / 60);
  const double s = rest - 60 * m;
  char text[64];
  std::snprintf(text, sizeof text, "%d:%.*d:%.*d", static_cast<int>(h), 2, static_cast<int>(m), 2,
                static_cast<int>(s));
  return text;
}

}  // namespace zerin
