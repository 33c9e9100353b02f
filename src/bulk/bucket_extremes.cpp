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
  for (uint16_t* f : {v.gainA, v.gainB, v.ignored, v.minA, v.minB})
    std::fill(f, f + kMaxChannels, 0xFFFF);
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
    ++groupLanes_[c / 8];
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

// An ADC range the vector loop gathered on one of the lane's current gains goes to the lane's
// corrected values on that gain (no value in it folds back, so the corrected value follows the
// ADC value).
void BucketExtremes::flushGain(Lane& lane, uint16_t* gain, uint16_t* min, uint16_t* max) {
  const int c = lane.channel;
  const uint32_t g = gain[c], mn = min[c], mx = max[c];
  min[c] = 0xFFFF;
  max[c] = 0;
  if (mn > mx || g >= kGains) return;  // nothing gathered
  lane.lo[g] = std::min(lane.lo[g], correctedValue(mn, lane.offset[g]) << 16 | mn);
  lane.hi[g] = std::max(lane.hi[g], correctedValue(mx, lane.offset[g]) << 16 | mx);
}

void BucketExtremes::flushVector(size_t k) {
  VectorLanes& v = vector_;
  flushGain(lanes_[k], v.gainA, v.minA, v.maxA);
  flushGain(lanes_[k], v.gainB, v.minB, v.maxB);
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
  VectorLanes& v = vector_;
  if (vectors_ && g != v.gainA[c] && g != v.gainB[c] && (lane.vectorGains >> g & 1)) {
    // A third gain: the vector loop follows it, in place of the older of its two.
    flushGain(lane, v.gainB, v.minB, v.maxB);
    v.gainB[c] = v.gainA[c];
    v.limitB[c] = v.limitA[c];
    v.minB[c] = v.minA[c];
    v.maxB[c] = v.maxA[c];
    v.gainA[c] = static_cast<uint16_t>(g);
    v.limitA[c] = lane.limit[g];
    v.minA[c] = 0xFFFF;
    v.maxA[c] = 0;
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
  if (vectors_) {
    // Each group of eight channels on its own: the order of readings matters within a channel
    // only.
    const bool wide = groupLanes_[0] > 0 && groupLanes_[1] > 0 && WideScansAvailable();
    for (int group = wide ? 1 : 0; group < 3; ++group) {
      const int lanes = groupLanes_[group] + (group == 1 && wide ? groupLanes_[0] : 0);
      if (lanes == 0) continue;
      for (int s = first; s < end;) {
        uint32_t leftOut = 0;
        const int n = group == 1 && wide ? TakeScansWide(vector_, block, s, end - s, leftOut)
                                         : TakeScans(vector_, group, block, s, end - s, leftOut);
        if (!(group == 1 && wide)) leftOut <<= 8 * group;
        s += n;
        vectorReadings_ += int64_t{n} * lanes - __builtin_popcount(leftOut);
        // The readings the vector loop left out of its last scan, one by one.
        const uint8_t* scan = block + kBulkScanBytes * (s - 1);
        for (; leftOut; leftOut &= leftOut - 1) {
          const int c = __builtin_ctz(leftOut);
          addReading(static_cast<size_t>(laneOf_[c]), scan + kBulkSampleBytes * c);
        }
      }
    }
    return;
  }
  for (int s = first; s < end; ++s) {
    const uint8_t* scan = block + kBulkScanBytes * s;
    for (size_t k = 0; k < lanes_.size(); ++k)
      addReading(k, scan + kBulkSampleBytes * lanes_[k].channel);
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

bool BucketExtremes::takesSummaries() const {
  if (everyReading_) return false;
  for (const Lane& lane : lanes_)
    if (lane.okGains != 0xFF) return false;
  return true;
}

bool BucketExtremes::foldsWithin(int channel, const ChannelSummary& whole) const {
  if (channel < 0 || channel >= kMaxChannels || laneOf_[channel] < 0) return false;
  const Lane& lane = lanes_[static_cast<size_t>(laneOf_[channel])];
  for (uint32_t bits = whole.classes; bits; bits &= bits - 1) {
    const int k = __builtin_ctz(bits);
    const int fold = 32767 + lane.offset[k & 7];  // values above it fold back
    if (whole.min[k] <= fold && whole.max[k] > fold) return true;
  }
  return false;
}

void BucketExtremes::addSummary(int channel, const ChannelSummary& s) {
  if (channel < 0 || channel >= kMaxChannels || laneOf_[channel] < 0) return;
  Lane& lane = lanes_[static_cast<size_t>(laneOf_[channel])];
  const int c = lane.channel;
  if (s.invalid) {
    lane.invalid += s.invalid;
    if (s.lead && !vector_.seen[c]) lane.carried = true;
  }
  for (uint32_t bits = s.classes; bits; bits &= bits - 1) {
    const int k = __builtin_ctz(bits);
    const int g = k & 7;
    for (const uint32_t adc : {uint32_t{s.min[k]}, uint32_t{s.max[k]}}) {
      const uint32_t key = correctedValue(adc, lane.offset[g]) << 16 | adc;
      lane.lo[g] = std::min(lane.lo[g], key);
      lane.hi[g] = std::max(lane.hi[g], key);
    }
  }
  if (s.hasValid()) {
    vector_.lastAdc[c] = s.lastAdc;
    vector_.lastGain[c] = s.lastGain;
    vector_.seen[c] = 0xFFFF;
  }
}

bool BucketExtremes::foldsWithin(const NodeSummary& s) const {
  for (const Lane& lane : lanes_) {
    const int c = lane.channel;
    if (!s.isSimple(c)) {
      if (foldsWithin(c, s.full[c])) return true;
      continue;
    }
    const uint32_t lo = s.min[c] & 0xFFFF, hi = s.max[c] & 0xFFFF;
    const int fold = 32767 + lane.offset[s.min[c] >> 16 & 7];  // values above it fold back
    if (static_cast<int>(lo) <= fold && static_cast<int>(hi) > fold) return true;
  }
  return false;
}

void BucketExtremes::addSummary(const NodeSummary& s) {
  for (Lane& lane : lanes_) {
    const int c = lane.channel;
    if (!s.isSimple(c)) {
      addSummary(c, s.full[c]);
      continue;
    }
    // One class, every reading valid: its smallest and largest value, and its last reading.
    const uint32_t g = s.min[c] >> 16 & 7, lo = s.min[c] & 0xFFFF, hi = s.max[c] & 0xFFFF;
    lane.lo[g] = std::min(lane.lo[g], correctedValue(lo, lane.offset[g]) << 16 | lo);
    lane.lo[g] = std::min(lane.lo[g], correctedValue(hi, lane.offset[g]) << 16 | hi);
    lane.hi[g] = std::max(lane.hi[g], correctedValue(lo, lane.offset[g]) << 16 | lo);
    lane.hi[g] = std::max(lane.hi[g], correctedValue(hi, lane.offset[g]) << 16 | hi);
    vector_.lastAdc[c] = static_cast<uint16_t>(s.last[c]);
    vector_.lastGain[c] = static_cast<uint16_t>(s.last[c] >> 16 & 7);
    vector_.seen[c] = 0xFFFF;
  }
}

void BucketExtremes::setLastScan(const uint8_t* scan) {
  std::memcpy(lastScan_.data(), scan, kBulkScanBytes);
  haveLastScan_ = true;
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
