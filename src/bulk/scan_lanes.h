// The readings of a bulk scan in vector lanes. A scan holds 24 readings of 3 bytes (ADC low, ADC
// high, gain); eight readings (24 bytes) are gathered from two overlapping 16-byte loads A (bytes
// 0..15) and B (bytes 8..23): readings 0..4 lie whole in A, readings 5..7 in B. Each mask puts the
// bytes of a reading into one 16-bit lane.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

#define ZERIN_VECTOR_SCANS 1

namespace zerin {

struct ScanMasks {
  __m128i adcA, adcB, gainA, gainB;
};

inline ScanMasks MakeScanMasks() {
  alignas(16) int8_t adcA[16], adcB[16], gainA[16], gainB[16];
  for (int s = 0; s < 8; ++s) {
    const bool inA = s < 5;
    const int a = 3 * s;      // offset of reading s in A
    const int b = 3 * s - 8;  // ... in B
    adcA[2 * s] = static_cast<int8_t>(inA ? a : -128);
    adcA[2 * s + 1] = static_cast<int8_t>(inA ? a + 1 : -128);
    adcB[2 * s] = static_cast<int8_t>(inA ? -128 : b);
    adcB[2 * s + 1] = static_cast<int8_t>(inA ? -128 : b + 1);
    gainA[2 * s] = static_cast<int8_t>(inA ? a + 2 : -128);
    gainA[2 * s + 1] = -128;
    gainB[2 * s] = static_cast<int8_t>(inA ? -128 : b + 2);
    gainB[2 * s + 1] = -128;
  }
  auto load = [](const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); };
  return {load(adcA), load(adcB), load(gainA), load(gainB)};
}

// The ADC values and gains of the eight readings that start at q.
__attribute__((target("sse4.1"))) inline void ReadScanLanes(const ScanMasks& m, const uint8_t* q,
                                                            __m128i& adc, __m128i& gain) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8));
  adc = _mm_or_si128(_mm_shuffle_epi8(a, m.adcA), _mm_shuffle_epi8(b, m.adcB));
  gain = _mm_or_si128(_mm_shuffle_epi8(a, m.gainA), _mm_shuffle_epi8(b, m.gainB));
}

}  // namespace zerin

#endif
