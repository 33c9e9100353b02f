#include "bulk/bucket_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZERIN_VECTOR_SCANS 1
#endif

namespace zerin {

#if ZERIN_VECTOR_SCANS

namespace {

// A scan holds 24 readings of 3 bytes (ADC low, ADC high, gain). Eight readings (24 bytes) are
// gathered from two overlapping 16-byte loads A (bytes 0..15) and B (bytes 8..23): readings 0..4
// lie whole in A, readings 5..7 in B. Each mask puts the bytes of a reading into one 16-bit lane.
struct Masks {
  __m128i adcA, adcB, gainA, gainB;
};

Masks makeMasks() {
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

// The bits of the 16-bit lanes of v (one per lane).
__attribute__((target("sse4.1"))) inline uint32_t laneBits(__m128i v) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(v, _mm_setzero_si128())));
}

}  // namespace

bool VectorScansAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

__attribute__((target("sse4.1"))) int TakeScans(VectorLanes& r, const uint8_t* block, int first,
                                                int count, uint32_t& leftOut) {
  leftOut = 0;
  if (!VectorScansAvailable()) return 0;
  static const Masks m = makeMasks();
  auto load = [](const uint16_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  };
  auto store = [](uint16_t* p, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  };
  __m128i cur[3], lim[3], ign[3], mn[3], mx[3], lastAdc[3], lastGain[3], seen[3];
  for (int g = 0; g < 3; ++g) {
    cur[g] = load(r.cur + 8 * g);
    lim[g] = load(r.limit + 8 * g);
    ign[g] = load(r.ignored + 8 * g);
    mn[g] = load(r.min + 8 * g);
    mx[g] = load(r.max + 8 * g);
    lastAdc[g] = load(r.lastAdc + 8 * g);
    lastGain[g] = load(r.lastGain + 8 * g);
    seen[g] = load(r.seen + 8 * g);
  }
  int taken = 0;
  while (taken < count) {
    const uint8_t* p = block + 72 * (first + taken);
    ++taken;
    uint32_t out = 0;
    for (int g = 0; g < 3; ++g) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * g));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * g + 8));
      const __m128i adc = _mm_or_si128(_mm_shuffle_epi8(a, m.adcA), _mm_shuffle_epi8(b, m.adcB));
      const __m128i gain =
          _mm_or_si128(_mm_shuffle_epi8(a, m.gainA), _mm_shuffle_epi8(b, m.gainB));
      const __m128i ok =
          _mm_and_si128(_mm_cmpeq_epi16(gain, cur[g]),
                        _mm_cmpeq_epi16(_mm_max_epu16(adc, lim[g]), lim[g]));
      mn[g] = _mm_blendv_epi8(mn[g], _mm_min_epu16(mn[g], adc), ok);
      mx[g] = _mm_blendv_epi8(mx[g], _mm_max_epu16(mx[g], adc), ok);
      lastAdc[g] = _mm_blendv_epi8(lastAdc[g], adc, ok);
      lastGain[g] = _mm_blendv_epi8(lastGain[g], cur[g], ok);
      seen[g] = _mm_or_si128(seen[g], ok);
      out |= laneBits(_mm_andnot_si128(_mm_or_si128(ok, ign[g]), _mm_set1_epi8(-1))) << (8 * g);
    }
    if (out) {
      leftOut = out;
      break;
    }
  }
  for (int g = 0; g < 3; ++g) {
    store(r.min + 8 * g, mn[g]);
    store(r.max + 8 * g, mx[g]);
    store(r.lastAdc + 8 * g, lastAdc[g]);
    store(r.lastGain + 8 * g, lastGain[g]);
    store(r.seen + 8 * g, seen[g]);
  }
  return taken;
}

#else

bool VectorScansAvailable() { return false; }
int TakeScans(VectorLanes&, const uint8_t*, int, int, uint32_t& leftOut) {
  leftOut = 0;
  return 0;
}

#endif

}  // namespace zerin
