#include "bulk/scope_trace.h"

#include <cmath>
#include <cstdio>

#include "bulk/bulk_block.h"
#include "bulk/sample_power.h"
#include "rack/references.h"
#include "usb/link.h"

namespace zerin {

void ScopeTrace::Prepare() {
  x_ = options.readingsPerSecond == 0 ? 1 : options.readingsPerSecond;
  if (options.milliseconds) x_ /= 1000;
}

ScopeTraceResult ScopeTrace::Pass() {
  TUSBOPM* m = rack_.meter(0);
  if (!m) return {};
  auto status = [this] {
    if (!statusLine) return;
    char text[64];
    std::snprintf(text, sizeof text, "b:%d, t: %d", static_cast<int>(usbRxCount), usbPollCount);
    statusLine(text);
  };
  FetchBulkBlock(*m, blockA_);
  status();
  FetchBulkBlock(*m, blockB_);
  status();
  return Trace(blockA_, blockB_);
}

// A reading of the first meter; an invalid one becomes the channel number's last valid value
// and is counted.
double ScopeTrace::reading(TUSBOPM& m, int c, const uint8_t* sample) {
  double p = SamplePower(m, c, sample);
  if (std::isnan(p)) {
    p = history_.lastAbsPower[c];
    ++history_.stats[c].nanCount;
  }
  history_.lastAbsPower[c] = p;
  return p;
}

int ScopeTrace::plotScan(TUSBOPM& m, const uint8_t* scan, double X) {
  int points = 0;
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!options.ticked[c] || c > m.numChannels) continue;
    double p = reading(m, c, scan + kBulkSampleBytes * c);
    if (options.relative) p -= ReferenceOf(rack_, c).reference;
    if (options.milliWatt) p = m.ConvertToMilliWatt(p);
    if (sink) sink->addPoint(c, X, p);
    ++points;
  }
  return points;
}

ScopeTraceResult ScopeTrace::Trace(const TBuffer& a, const TBuffer& b) {
  ScopeTraceResult result;
  TUSBOPM* m = rack_.meter(0);
  if (!m) return result;
  if (sink) sink->clear();

  int e = 0;
  bool armed = false;
  bool triggered = false;
  double h = options.threshold;
  if (options.milliWatt && h > 0) h = 10 * std::log10(h);
  const int trigger = options.triggerChannel - 1;

  for (int f = 0; f < static_cast<int>(kBulkScans); ++f) {
    const uint8_t* scan = a.data() + kBulkScanBytes * f;
    if (!triggered) {
      for (int c = 0; c < kMaxChannels && !triggered; ++c) {
        const double p = reading(*m, c, scan + kBulkSampleBytes * c);
        if (c != trigger) continue;
        bool fire = false;
        if (options.rising) {
          if (p >= h && armed) fire = true;
          if (p < h) armed = true;
        } else {
          if (p > h) armed = true;
          if (p <= h && armed) fire = true;
        }
        ++e;
        if (fire) {
          triggered = true;
          result.triggered = true;
          result.triggerScan = f;
        }
      }
      if (!triggered) continue;
      // The scan that fired is read again from its first channel, now as a plotted scan.
    }
    result.points += plotScan(*m, scan, (f + 1 - e) / x_);
  }
  result.armed = armed;
  if (e == static_cast<int>(kBulkScans)) e = 51;  // no trigger: block B starts at X = 0
  result.examined = e;
  for (int f = 50; f < 100; ++f) {
    if (f - e >= 50) break;
    result.points += plotScan(*m, b.data() + kBulkScanBytes * (f - 50), (f + 1 - e) / x_);
  }
  return result;
}

}  // namespace zerin
