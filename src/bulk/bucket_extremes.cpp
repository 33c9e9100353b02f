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
                               ExtremesMethod method)
    : meter_(meter),
      relative_(relative),
      references_(references),
      lastAbsPower_(lastAbsPower),
      stats_(stats),
      everyReading_(method == ExtremesMethod::EveryReading || !meter.calibratedConversion()),
      vectors_(!everyReading_ && method == ExtremesMethod::Fastest && VectorScansAvailable()) {
  laneOf_.fill(-1);
  VectorLanes& v = vector_;
  std::fill(std::begin(v.cur), std::end(v.cur), 0xFFFF);
  std::fill(std::begin(v.ignored), std::end(v.ignored), 0xFFFF);
  std::fill(std::begin(v.min), std::end(v.min), 0xFFFF);
  for (int c : channels) {
    if (c < 0 || c >= kMaxChannels || laneOf_[c] >= 0) continue;
    Lane lane;
    lane.channel = c;
    if (!everyReading_) {
      // Whether a gain's readings convert to a number depends on the channel's tables only,
      // not on the ADC value: one probe per gain tells.
      const TCHRecord saved = meter.chBuffer[c];
      for (uint32_t g = 0; g < kGains; ++g) {
        lane.offset[g] = meter.chBuffer[c].offset[g];
        const int limit = 32767 + lane.offset[g];  // above it the value folds back
        lane.limit[g] = static_cast<uint16_t>(std::clamp(limit, 0, 65535));
        if (std::isnan(power(c, 1000, g))) continue;
        lane.okGains |= 1u << g;
        if (limit >= 0) lane.vectorGains |= 1u << g;
      }
      meter.chBuffer[c] = saved;
    }
    resetLane(lane);
    v.ignored[c] = 0;
    laneOf_[c] = static_cast<int>(lanes_.size());
    lanes_.push_back(lane);
  }
}

void BucketExtremes::resetLane(Lane& lane) {
  lane.lo.fill(kNone);
  lane.hi.fill(0);
  lane.invalid = 0;
  lane.carried = false;
  lane.range = {};
  vector_.seen[lane.channel] = 0;
}

double BucketExtremes::power(int channel, uint32_t adc, uint32_t gain) {
  const uint8_t sample[3] = {static_cast<uint8_t>(adc & 0xFF), static_cast<uint8_t>(adc >> 8),
                             static_cast<uint8_t>(gain)};
  double v = SamplePower(meter_, channel, sample);
  if (relative_) v -= references_[channel];
  return v;
}

// The ADC range the vector loop gathered for lane k goes to the lane's corrected values on its
// current gain (no value in it folds back, so the corrected value follows the ADC value).
void BucketExtremes::flushVector(size_t k) {
  Lane& lane = lanes_[k];
  const int c = lane.channel;
  const uint32_t mn = vector_.min[c];
  const uint32_t mx = vector_.max[c];
  vector_.min[c] = 0xFFFF;
  vector_.max[c] = 0;
  const uint32_t g = vector_.cur[c];
  if (mn > mx || g >= kGains) return;  // nothing gathered
  lane.lo[g] = std::min(lane.lo[g], correctedValue(mn, lane.offset[g]) << 16 | mn);
  lane.hi[g] = std::max(lane.hi[g], correctedValue(mx, lane.offset[g]) << 16 | mx);
}

// One reading of lane k, on its own.
void BucketExtremes::addReading(size_t k, const uint8_t* p) {
  Lane& lane = lanes_[k];
  const int c = lane.channel;
  const uint32_t adc = static_cast<uint32_t>(p[0] | p[1] << 8);
  const uint32_t g = p[2];
  if (g >= kGains || !(lane.okGains >> g & 1)) {
    ++lane.invalid;
    if (!vector_.seen[c]) lane.carried = true;
    return;
  }
  if (vectors_ && g != vector_.cur[c] && (lane.vectorGains >> g & 1)) {
    flushVector(k);  // the channel has changed its gain: the vector loop follows it
    vector_.cur[c] = static_cast<uint16_t>(g);
    vector_.limit[c] = lane.limit[g];
  }
  const uint32_t key = correctedValue(adc, lane.offset[g]) << 16 | adc;
  lane.lo[g] = std::min(lane.lo[g], key);
  lane.hi[g] = std::max(lane.hi[g], key);
  vector_.lastAdc[c] = static_cast<uint16_t>(adc);
  vector_.lastGain[c] = static_cast<uint16_t>(g);
  vector_.seen[c] = 0xFFFF;
}

void BucketExtremes::add(const uint8_t* block, int first, int count) {
  if (count <= 0) return;
  std::memcpy(lastScan_.data(), block + kBulkScanBytes * (first + count - 1), kBulkScanBytes);
  haveLastScan_ = true;
  if (everyReading_) {
    addEvery(block, first, count);
    return;
  }
  const int end = first + count;
  int s = first;
  while (s < end) {
    if (vectors_) {
      uint32_t leftOut = 0;
      const int n = TakeScans(vector_, block, s, end - s, leftOut);
      s += n;
      vectorScans_ += n;
      // The readings the vector loop left out of its last scan, one by one.
      const uint8_t* scan = block + kBulkScanBytes * (s - 1);
      for (; leftOut; leftOut &= leftOut - 1) {
        const int c = __builtin_ctz(leftOut);
        addReading(static_cast<size_t>(laneOf_[c]), scan + kBulkSampleBytes * c);
      }
      continue;
    }
    const uint8_t* scan = block + kBulkScanBytes * s;
    for (size_t k = 0; k < lanes_.size(); ++k)
      addReading(k, scan + kBulkSampleBytes * lanes_[k].channel);
    ++s;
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
      flushVector(k);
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
  for (size_t k = 0; k < lanes_.size(); ++k) {
    Lane& lane = lanes_[k];
    const int c = lane.channel;
    if (!everyReading_) {
      flushVector(k);
      if (vector_.seen[c]) lastAbsPower_[c] = power(c, vector_.lastAdc[c], vector_.lastGain[c]);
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
