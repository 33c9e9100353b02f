#include "bulk/bucket_extremes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bulk/sample_power.h"

namespace zerin {

namespace {

// The ADC value the calibrated conversion works with for a reading `adc` with offset `offset`:
// above 32767 it is folded back from 65535, below 1 it is 1.
inline uint32_t correctedValue(uint32_t adc, int offset) {
  int x = static_cast<int>(adc) - offset;
  x = x > 32767 ? 65535 - x : x;
  return static_cast<uint32_t>(x < 1 ? 1 : x);
}

inline void take(BucketRange& r, double v) {
  if (v > r.max) r.max = v;
  if (v < r.min) r.min = v;
}

}  // namespace

BucketExtremes::BucketExtremes(TUSBOPM& meter, const std::vector<int>& channels, bool relative,
                               const std::array<double, 24>& references,
                               std::array<double, 24>& lastAbsPower, TStats& stats,
                               bool convertEveryReading)
    : meter_(meter),
      relative_(relative),
      references_(references),
      lastAbsPower_(lastAbsPower),
      stats_(stats),
      everyReading_(convertEveryReading || !meter.calibratedConversion()) {
  for (int c : channels) {
    if (c < 0 || c >= kMaxChannels) continue;
    Lane lane;
    lane.channel = c;
    if (!everyReading_) {
      // Whether a gain's readings convert to a number depends on the channel's tables only,
      // not on the ADC value: one probe per gain tells.
      const TCHRecord saved = meter.chBuffer[c];
      for (uint32_t g = 0; g < kGains; ++g) {
        lane.offset[g] = meter.chBuffer[c].offset[g];
        if (!std::isnan(power(c, 1000, g))) lane.okGains |= 1u << g;
      }
      meter.chBuffer[c] = saved;
    }
    resetLane(lane);
    lanes_.push_back(lane);
  }
}

void BucketExtremes::resetLane(Lane& lane) {
  lane.lo.fill(kNone);
  lane.hi.fill(0);
  lane.lastValid = kNone;
  lane.invalid = 0;
  lane.carried = false;
  lane.range = {};
}

double BucketExtremes::power(int channel, uint32_t adc, uint32_t gain) {
  const uint8_t sample[3] = {static_cast<uint8_t>(adc & 0xFF), static_cast<uint8_t>(adc >> 8),
                             static_cast<uint8_t>(gain)};
  double v = SamplePower(meter_, channel, sample);
  if (relative_) v -= references_[channel];
  return v;
}

void BucketExtremes::add(const uint8_t* block, int first, int count) {
  if (count <= 0) return;
  std::memcpy(lastScan_.data(), block + kBulkScanBytes * (first + count - 1), kBulkScanBytes);
  haveLastScan_ = true;
  if (everyReading_) {
    addEvery(block, first, count);
    return;
  }
  Lane* const lanes = lanes_.data();
  const size_t n = lanes_.size();
  for (int s = first; s < first + count; ++s) {
    const uint8_t* scan = block + kBulkScanBytes * s;
    for (size_t k = 0; k < n; ++k) {
      Lane& lane = lanes[k];
      const uint8_t* p = scan + kBulkSampleBytes * lane.channel;
      const uint32_t adc = static_cast<uint32_t>(p[0] | p[1] << 8);
      const uint32_t g = p[2];
      if (g < kGains && (lane.okGains >> g & 1)) [[likely]] {
        const uint32_t key = correctedValue(adc, lane.offset[g]) << 16 | adc;
        lane.lo[g] = std::min(lane.lo[g], key);
        lane.hi[g] = std::max(lane.hi[g], key);
        lane.lastValid = adc | g << 16;
      } else {
        ++lane.invalid;
        if (lane.lastValid == kNone) lane.carried = true;
      }
    }
  }
}

// Every reading converted, in scan order, exactly as the view's rule reads.
void BucketExtremes::addEvery(const uint8_t* block, int first, int count) {
  for (int s = first; s < first + count; ++s) {
    const uint8_t* scan = block + kBulkScanBytes * s;
    for (Lane& lane : lanes_) {
      const int c = lane.channel;
      double v = SamplePower(meter_, c, scan + kBulkSampleBytes * c);
      if (relative_) v -= references_[c];
      if (std::isnan(v)) {
        v = lastAbsPower_[c];
        ++stats_[c].nanCount;
      }
      take(lane.range, v);
      lastAbsPower_[c] = v;
    }
  }
}

void BucketExtremes::finish(std::vector<BucketRange>& ranges) {
  ranges.resize(lanes_.size());
  for (size_t k = 0; k < lanes_.size(); ++k) {
    Lane& lane = lanes_[k];
    const int c = lane.channel;
    if (!everyReading_) {
      BucketRange r;
      if (lane.carried) take(r, lastAbsPower_[c]);
      for (uint32_t g = 0; g < kGains; ++g) {
        if (lane.lo[g] == kNone) continue;
        take(r, power(c, lane.lo[g] & 0xFFFF, g));
        take(r, power(c, lane.hi[g] & 0xFFFF, g));
      }
      lane.range = r;
    }
    ranges[k] = lane.range;
  }
  settle();
}

void BucketExtremes::settle() {
  for (Lane& lane : lanes_) {
    const int c = lane.channel;
    if (!everyReading_) {
      if (lane.lastValid != kNone)
        lastAbsPower_[c] = power(c, lane.lastValid & 0xFFFF, lane.lastValid >> 16);
      stats_[c].nanCount += static_cast<int>(lane.invalid);
      if (haveLastScan_) {
        const uint8_t* p = lastScan_.data() + kBulkSampleBytes * c;
        meter_.chBuffer[c].adcValue = static_cast<uint16_t>(p[0] | p[1] << 8);
        meter_.chBuffer[c].gain = p[2];
      }
    }
    resetLane(lane);
  }
}

}  // namespace zerin
