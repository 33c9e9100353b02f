// What the min/max index keeps of a stretch of readings of one channel: per class (a gain 0..7
// with the ADC value below 32768, or the same gain with the value at or above it) the smallest
// and largest raw ADC value, the readings on no gain 0..7 (samples that did not arrive), whether
// such a reading came before the first one on a gain, and the last reading on a gain. Raw
// values only: the conversion to power is the view's, with the meter's tables at that moment.
// Summaries of consecutive stretches combine in order into the summary of the whole stretch.
#pragma once

#include <array>
#include <cstdint>

namespace zerin {

inline constexpr int kSummaryClasses = 16;   // gain | (ADC >= 32768) << 3
inline constexpr uint8_t kNoReading = 0xFF;  // lastGain: no reading on a gain 0..7

struct ChannelSummary {
  std::array<uint16_t, kSummaryClasses> min;  // empty class: min 0xFFFF > max 0
  std::array<uint16_t, kSummaryClasses> max;
  uint16_t classes = 0;  // bit k: class k holds readings
  uint32_t invalid = 0;  // readings on no gain 0..7
  uint16_t lastAdc = 0;  // the last reading on a gain 0..7 ...
  uint8_t lastGain = kNoReading;
  uint8_t lead = 0;  // 1: an invalid reading came before the first valid one (or there is none)

  ChannelSummary() { clear(); }
  void clear() {
    min.fill(0xFFFF);
    max.fill(0);
    classes = 0;
    invalid = 0;
    lastAdc = 0;
    lastGain = kNoReading;
    lead = 0;
  }
  bool hasValid() const { return lastGain != kNoReading; }
  bool hasClass(int k) const { return classes >> k & 1; }
  // Class k's smallest and largest value widened to take in mn .. mx.
  void widen(int k, uint16_t mn, uint16_t mx) {
    if (mn < min[k]) min[k] = mn;
    if (mx > max[k]) max[k] = mx;
    classes = static_cast<uint16_t>(classes | 1u << k);
  }
  // One reading, after those already taken.
  void take(uint16_t adc, uint8_t gain) {
    if (gain >= 8) {
      ++invalid;
      if (!hasValid()) lead = 1;
      return;
    }
    widen(gain | (adc >> 15) << 3, adc, adc);
    lastAdc = adc;
    lastGain = gain;
  }
  // The stretch `next` that follows this one.
  void append(const ChannelSummary& next) {
    for (uint32_t bits = next.classes; bits; bits &= bits - 1) {
      const int k = __builtin_ctz(bits);
      widen(k, next.min[k], next.max[k]);
    }
    if (!hasValid() && next.lead) lead = 1;
    invalid += next.invalid;
    if (next.hasValid()) {
      lastAdc = next.lastAdc;
      lastGain = next.lastGain;
    }
  }
  bool operator==(const ChannelSummary&) const = default;
};

using BlockSummary = std::array<ChannelSummary, 24>;

// A reading as one number: the three bytes of the block read as a little-endian 24-bit value,
// gain << 16 | ADC. Keys of one class share their bits from bit 15 up (gain << 1 | ADC >= 32768),
// and keys of valid readings are below kInvalidKey.
inline constexpr uint32_t kInvalidKey = 8u << 16;
inline constexpr uint32_t kAllChannels = (1u << 24) - 1;
// The class (gain | high << 3) of a valid reading's key.
inline int KeyClass(uint32_t key) { return static_cast<int>((key >> 16) | (key >> 15 & 1) << 3); }

// The summary of a stretch of scans of all 24 channels in the form that is quick to make and
// to combine: a channel whose readings are all valid and of one class (the common case) is
// held as three keys, its smallest, its largest and its last reading; any other channel as its
// ChannelSummary.
struct NodeSummary {
  uint32_t simple = 0;  // bit c: channel c is held by min[c], max[c], last[c]
  std::array<uint32_t, 24> min{};
  std::array<uint32_t, 24> max{};
  std::array<uint32_t, 24> last{};
  std::array<ChannelSummary, 24> full;  // the channels that are not simple

  bool isSimple(int c) const { return simple >> c & 1; }
  // Channel c's summary, either way.
  ChannelSummary channel(int c) const;
  // This summary made a copy of `from` (touching only what `from` uses).
  void assign(const NodeSummary& from);
  // The stretch `next` that follows this one.
  void append(const NodeSummary& next);
};

// How SummarizeBlock goes about it; all give the same summaries (the others are there to check
// the first on any processor).
enum class SummaryMethod {
  Fastest,  // the widest vectors the processor has
  Vector256,
  Scalar,
};

// The summary of each channel over scans first .. first + count - 1 (count >= 1) of a record's
// block (3600 bytes, 50 scans x 24 channels x ADC low, ADC high, gain). The record must be
// readable 8 bytes past the block's end, as every bulk record is.
void SummarizeBlock(const uint8_t* block, int first, int count, NodeSummary& out,
                    SummaryMethod method = SummaryMethod::Fastest);
// The same as ChannelSummary per channel.
void SummarizeScans(const uint8_t* block, int first, int count, BlockSummary& out);
// The same reading by reading (the reference of the fast versions).
void SummarizeScansPlain(const uint8_t* block, int first, int count, BlockSummary& out);

}  // namespace zerin
