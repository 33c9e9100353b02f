#include "bulk/block_summary.h"

#include <cstring>

#include "bulk/scan_lanes.h"

namespace zerin {

namespace {

constexpr int kScanBytes = 72;

void summarizeChannel(const uint8_t* block, int first, int count, int c, ChannelSummary& s) {
  s.clear();
  for (int scan = first; scan < first + count; ++scan) {
    const uint8_t* p = block + kScanBytes * scan + 3 * c;
    s.take(static_cast<uint16_t>(p[0] | p[1] << 8), p[2]);
  }
}

#if ZERIN_VECTOR_SCANS

// Whole scans of eight channels: each channel's smallest and largest ADC value, and whether
// every reading had the gain of the first scan.
__attribute__((target("sse4.1"))) void groupExtremes(const uint8_t* block, int group, int first,
                                                     int count, uint16_t* mn, uint16_t* mx,
                                                     uint16_t* firstGain, uint16_t* other) {
  static const ScanMasks m = MakeScanMasks();
  const uint8_t* p = block + kScanBytes * first + 24 * group;
  __m128i adc, g0;
  ReadScanLanes(m, p, adc, g0);
  __m128i lo = adc, hi = adc, diff = _mm_setzero_si128();
  for (int s = 1; s < count; ++s) {
    __m128i g;
    ReadScanLanes(m, p + kScanBytes * s, adc, g);
    lo = _mm_min_epu16(lo, adc);
    hi = _mm_max_epu16(hi, adc);
    diff = _mm_or_si128(diff, _mm_xor_si128(g, g0));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mn), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mx), hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(firstGain), g0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(other), diff);
}

bool vectorsAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

#endif

}  // namespace

void SummarizeScansPlain(const uint8_t* block, int first, int count, BlockSummary& out) {
  for (int c = 0; c < 24; ++c) summarizeChannel(block, first, count, c, out[c]);
}

void SummarizeScans(const uint8_t* block, int first, int count, BlockSummary& out) {
#if ZERIN_VECTOR_SCANS
  if (count > 0 && vectorsAvailable()) {
    for (int group = 0; group < 3; ++group) {
      alignas(16) uint16_t mn[8], mx[8], g0[8], other[8];
      groupExtremes(block, group, first, count, mn, mx, g0, other);
      for (int i = 0; i < 8; ++i) {
        const int c = 8 * group + i;
        ChannelSummary& s = out[c];
        // One gain throughout and every value below 32768: one class, the last scan's reading
        // the last valid one.
        if (other[i] == 0 && g0[i] < 8 && mx[i] < 0x8000) {
          s.clear();
          s.widen(g0[i], mn[i], mx[i]);
          const uint8_t* last = block + kScanBytes * (first + count - 1) + 3 * c;
          s.lastAdc = static_cast<uint16_t>(last[0] | last[1] << 8);
          s.lastGain = static_cast<uint8_t>(g0[i]);
        } else {
          summarizeChannel(block, first, count, c, s);
        }
      }
    }
    return;
  }
#endif
  SummarizeScansPlain(block, first, count, out);
}

}  // namespace zerin
