#include "bulk/bucket_simd.h"

#include "bulk/scan_lanes.h"

namespace zerin {

#if ZERIN_VECTOR_SCANS

namespace {

// The bits of the 16-bit lanes of v (one per lane).
__attribute__((target("sse4.1"))) inline uint32_t laneBits(__m128i v) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(v, _mm_setzero_si128())));
}

}  // namespace

bool VectorScansAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

__attribute__((target("sse4.1"))) int TakeScans(VectorLanes& r, int group, const uint8_t* block,
                                                int first, int count, uint32_t& leftOut) {
  leftOut = 0;
  if (!VectorScansAvailable() || group < 0 || group > 2) return 0;
  static const ScanMasks m = MakeScanMasks();
  const int at = 8 * group;
  auto load = [at](const uint16_t* f) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(f + at));
  };
  auto store = [at](uint16_t* f, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(f + at), v);
  };
  const __m128i gainA = load(r.gainA), limitA = load(r.limitA);
  const __m128i gainB = load(r.gainB), limitB = load(r.limitB);
  const __m128i ignored = load(r.ignored);
  __m128i minA = load(r.minA), maxA = load(r.maxA), minB = load(r.minB), maxB = load(r.maxB);
  __m128i lastAdc = load(r.lastAdc), lastGain = load(r.lastGain), seen = load(r.seen);
  int taken = 0;
  while (taken < count) {
    const uint8_t* p = block + 72 * (first + taken) + 24 * group;
    ++taken;
    __m128i adc, gain;
    ReadScanLanes(m, p, adc, gain);
    const __m128i onA = _mm_and_si128(_mm_cmpeq_epi16(gain, gainA),
                                      _mm_cmpeq_epi16(_mm_max_epu16(adc, limitA), limitA));
    const __m128i onB = _mm_and_si128(_mm_cmpeq_epi16(gain, gainB),
                                      _mm_cmpeq_epi16(_mm_max_epu16(adc, limitB), limitB));
    const __m128i ok = _mm_or_si128(onA, onB);
    minA = _mm_blendv_epi8(minA, _mm_min_epu16(minA, adc), onA);
    maxA = _mm_blendv_epi8(maxA, _mm_max_epu16(maxA, adc), onA);
    minB = _mm_blendv_epi8(minB, _mm_min_epu16(minB, adc), onB);
    maxB = _mm_blendv_epi8(maxB, _mm_max_epu16(maxB, adc), onB);
    lastAdc = _mm_blendv_epi8(lastAdc, adc, ok);
    lastGain = _mm_blendv_epi8(lastGain, gain, ok);
    seen = _mm_or_si128(seen, ok);
    const uint32_t out = laneBits(_mm_or_si128(ok, ignored)) ^ 0xFF;
    if (out) {
      leftOut = out;
      break;
    }
  }
  store(r.minA, minA);
  store(r.maxA, maxA);
  store(r.minB, minB);
  store(r.maxB, maxB);
  store(r.lastAdc, lastAdc);
  store(r.lastGain, lastGain);
  store(r.seen, seen);
  return taken;
}

bool WideScansAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

__attribute__((target("avx2"))) inline __m256i load16(const uint16_t* f) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f));
}
__attribute__((target("avx2"))) inline void store16(uint16_t* f, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(f), v);
}
// Bytes low..low+15 in the low half, high..high+15 in the high half.
__attribute__((target("avx2"))) inline __m256i halves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Groups 0 and 1 side by side: channels 0..7 in the low half of each 256-bit register,
// channels 8..15 in the high half (the byte shuffles work within each half).
__attribute__((target("avx2"))) int TakeScansWide(VectorLanes& r, const uint8_t* block, int first,
                                                  int count, uint32_t& leftOut) {
  leftOut = 0;
  if (!WideScansAvailable()) return 0;
  static const ScanMasks m = MakeScanMasks();
  const __m256i adcA = _mm256_broadcastsi128_si256(m.adcA);
  const __m256i adcB = _mm256_broadcastsi128_si256(m.adcB);
  const __m256i gainAm = _mm256_broadcastsi128_si256(m.gainA);
  const __m256i gainBm = _mm256_broadcastsi128_si256(m.gainB);
  const __m256i gainA = load16(r.gainA), limitA = load16(r.limitA);
  const __m256i gainB = load16(r.gainB), limitB = load16(r.limitB);
  const __m256i ignored = load16(r.ignored);
  __m256i minA = load16(r.minA), maxA = load16(r.maxA), minB = load16(r.minB),
          maxB = load16(r.maxB);
  __m256i lastAdc = load16(r.lastAdc), lastGain = load16(r.lastGain), seen = load16(r.seen);
  int taken = 0;
  while (taken < count) {
    const uint8_t* p = block + 72 * (first + taken);
    ++taken;
    const __m256i a = halves(p, p + 24);
    const __m256i b = halves(p + 8, p + 32);
    const __m256i adc = _mm256_or_si256(_mm256_shuffle_epi8(a, adcA), _mm256_shuffle_epi8(b, adcB));
    const __m256i gain =
        _mm256_or_si256(_mm256_shuffle_epi8(a, gainAm), _mm256_shuffle_epi8(b, gainBm));
    const __m256i onA = _mm256_and_si256(_mm256_cmpeq_epi16(gain, gainA),
                                         _mm256_cmpeq_epi16(_mm256_max_epu16(adc, limitA), limitA));
    const __m256i onB = _mm256_and_si256(_mm256_cmpeq_epi16(gain, gainB),
                                         _mm256_cmpeq_epi16(_mm256_max_epu16(adc, limitB), limitB));
    const __m256i ok = _mm256_or_si256(onA, onB);
    minA = _mm256_blendv_epi8(minA, _mm256_min_epu16(minA, adc), onA);
    maxA = _mm256_blendv_epi8(maxA, _mm256_max_epu16(maxA, adc), onA);
    minB = _mm256_blendv_epi8(minB, _mm256_min_epu16(minB, adc), onB);
    maxB = _mm256_blendv_epi8(maxB, _mm256_max_epu16(maxB, adc), onB);
    lastAdc = _mm256_blendv_epi8(lastAdc, adc, ok);
    lastGain = _mm256_blendv_epi8(lastGain, gain, ok);
    seen = _mm256_or_si256(seen, ok);
    // One bit per 16-bit lane: bytes 0..7 (channels 0..7) and 16..23 (channels 8..15).
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_or_si256(ok, ignored), _mm256_setzero_si256())));
    const uint32_t out = ((bits & 0xFF) | (bits >> 8 & 0xFF00)) ^ 0xFFFF;
    if (out) {
      leftOut = out;
      break;
    }
  }
  store16(r.minA, minA);
  store16(r.maxA, maxA);
  store16(r.minB, minB);
  store16(r.maxB, maxB);
  store16(r.lastAdc, lastAdc);
  store16(r.lastGain, lastGain);
  store16(r.seen, seen);
  return taken;
}

#else

bool VectorScansAvailable() { return false; }
int TakeScans(VectorLanes&, int, const uint8_t*, int, int, uint32_t& leftOut) {
  leftOut = 0;
  return 0;
}
bool WideScansAvailable() { return false; }
int TakeScansWide(VectorLanes&, const uint8_t*, int, int, uint32_t& leftOut) {
  leftOut = 0;
  return 0;
}

#endif

}  // namespace zerin
