#include "bulk/bulk_window.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zerin {

void ShiftRight(BulkWindow& w) {
  int s = w.startS + w.intS;
  int m = w.startM + w.intM;
  int h = w.startH + w.intH;
  if (s >= 60) {
    m += s / 60;
    s %= 60;
  }
  if (m >= 60) {
    h += m / 60;
    m %= 60;
  }
  w.startH = h;
  w.startM = m;
  w.startS = s;
}

void ShiftLeft(BulkWindow& w) {
  int h = w.startH - w.intH;
  int m = w.startM - w.intM;
  int s = w.startS - w.intS;
  if (h < 0) h = m = s = 0;
  if (s < 0) {
    m -= 1;
    s += 60;
  }
  if (m < 0) {
    if (h > 0) {
      h -= 1;
      m += 60;
    } else {
      h = m = s = 0;
    }
  }
  w.startH = h;
  w.startM = m;
  w.startS = s;
}

namespace {
void splitSeconds(double total, int& h, int& m, int& s) {
  const double limit = 32767.0 * 3600.0;
  if (!(total > 0)) total = 0;
  if (total > limit) total = limit;
  h = static_cast<int>(std::floor(total / 3600));
  m = static_cast<int>(std::floor(total / 60 - 60.0 * h));
  s = static_cast<int>(std::floor(total - 3600.0 * h - 60.0 * m));
}
}  // namespace

BulkWindow WindowFromAxis(int tscale, double axisMin, double axisMax) {
  double start = tscale * axisMin;
  if (!(start >= 0)) start = 0;
  double interval = tscale * axisMax - start;
  if (!(interval >= 1)) interval = 1;
  BulkWindow w;
  splitSeconds(start, w.startH, w.startM, w.startS);
  splitSeconds(interval, w.intH, w.intM, w.intS);
  return w;
}

BulkWindow WholeRunWindow(const BulkHeader& header) {
  BulkWindow w;
  w.intH = header.hours;
  w.intM = header.minutes;
  w.intS = header.seconds;
  return w;
}

bool ParseHms(const std::string& text, int& h, int& m, int& s) {
  std::vector<int> parts;
  size_t at = 0;
  while (true) {
    const size_t colon = text.find(':', at);
    const std::string part =
        text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (part.empty() || part.size() > 5) return false;
    for (char ch : part)
      if (ch < '0' || ch > '9') return false;
    const int v = std::atoi(part.c_str());
    if (v > 32767) return false;
    parts.push_back(v);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  if (parts.size() > 3) return false;
  while (parts.size() < 3) parts.insert(parts.begin(), 0);
  h = parts[0];
  m = parts[1];
  s = parts[2];
  return true;
}

}  // namespace zerin
