#include "bulk/block_summary.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZERIN_KEY_VECTORS 1
#endif

namespace zerin {

namespace {

constexpr int kScanBytes = 72;

inline uint32_t keyAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
}

void summarizeChannel(const uint8_t* block, int first, int count, int c, ChannelSummary& s) {
  s.clear();
  for (int scan = first; scan < first + count; ++scan) {
    const uint8_t* p = block + kScanBytes * scan + 3 * c;
    s.take(static_cast<uint16_t>(p[0] | p[1] << 8), p[2]);
  }
}

// Channel c's readings as its keys when they are all valid and of one class; false otherwise.
bool simpleKeys(uint32_t lo, uint32_t hi) { return hi < kInvalidKey && (lo >> 15) == (hi >> 15); }

void summarizeScalar(const uint8_t* block, int first, int count, NodeSummary& out) {
  out.simple = 0;
  for (int c = 0; c < 24; ++c) {
    const uint8_t* p = block + kScanBytes * first + 3 * c;
    uint32_t lo = keyAt(p), hi = lo, last = lo;
    for (int s = 1; s < count; ++s) {
      last = keyAt(p + kScanBytes * s);
      lo = std::min(lo, last);
      hi = std::max(hi, last);
    }
    out.min[c] = lo;
    out.max[c] = hi;
    out.last[c] = last;
    if (simpleKeys(lo, hi))
      out.simple |= 1u << c;
    else
      summarizeChannel(block, first, count, c, out.full[c]);
  }
}

#if ZERIN_KEY_VECTORS

bool vectorsAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// The keys of eight readings from p: the 32 bytes at p, readings 0..3 (bytes 0..11) moved to the
// low half and readings 4..7 (bytes 12..23) to the high half, each widened to 32 bits (bytes
// up to p + 31 are read).
struct KeyLoader {
  __m256i halves, spread;
};
__attribute__((target("avx2"))) inline KeyLoader MakeKeyLoader() {
  return {_mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0),
          _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                           -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128)};
}
__attribute__((target("avx2"))) inline __m256i keys8(const uint8_t* p, const KeyLoader& k) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, k.halves), k.spread);
}

// Each channel's smallest, largest and last key over `count` scans from p, into `out`.
__attribute__((target("avx2"))) void keyExtremes(const uint8_t* p, int count, NodeSummary& out) {
  const KeyLoader spread = MakeKeyLoader();
  __m256i v0 = keys8(p, spread), v1 = keys8(p + 24, spread), v2 = keys8(p + 48, spread);
  __m256i lo0 = v0, hi0 = v0, lo1 = v1, hi1 = v1, lo2 = v2, hi2 = v2;
  for (int s = 1; s < count; ++s) {
    const uint8_t* q = p + kScanBytes * s;
    v0 = keys8(q, spread);
    v1 = keys8(q + 24, spread);
    v2 = keys8(q + 48, spread);
    lo0 = _mm256_min_epu32(lo0, v0);
    hi0 = _mm256_max_epu32(hi0, v0);
    lo1 = _mm256_min_epu32(lo1, v1);
    hi1 = _mm256_max_epu32(hi1, v1);
    lo2 = _mm256_min_epu32(lo2, v2);
    hi2 = _mm256_max_epu32(hi2, v2);
  }
  const __m256i results[9] = {lo0, lo1, lo2, hi0, hi1, hi2, v0, v1, v2};
  uint32_t* const to[3] = {out.min.data(), out.max.data(), out.last.data()};
  for (int i = 0; i < 9; ++i)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[i / 3] + 8 * (i % 3)), results[i]);
}

bool wideAvailable() {
  static const bool available = __builtin_cpu_supports("avx512vbmi") &&
                                __builtin_cpu_supports("avx512vl") &&
                                __builtin_cpu_supports("avx512bw");
  return available;
}

// The same with byte permutes over 512 bits: channels 0..15 from the 64 bytes at p, 16..23 from
// the 32 bytes at p + 48 (bytes up to p + 79 are read).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void keyExtremesWide(
    const uint8_t* p, int count, NodeSummary& out) {
  alignas(64) uint8_t index[64];
  for (int i = 0; i < 16; ++i)
    for (int b = 0; b < 4; ++b) index[4 * i + b] = static_cast<uint8_t>(3 * i + (b < 3 ? b : 0));
  const __m512i spread16 = _mm512_load_si512(index);
  const __m256i spread8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
  constexpr __mmask64 kKeep16 = 0x7777777777777777ull;  // the fourth byte of each key is 0
  constexpr __mmask32 kKeep8 = 0x77777777u;
  const __m256i* const tail = reinterpret_cast<const __m256i*>(p + 48);
  __m512i a = _mm512_maskz_permutexvar_epi8(kKeep16, spread16, _mm512_loadu_si512(p));
  __m256i b = _mm256_maskz_permutexvar_epi8(kKeep8, spread8, _mm256_loadu_si256(tail));
  __m512i loA = a, hiA = a;
  __m256i loB = b, hiB = b;
  for (int s = 1; s < count; ++s) {
    const uint8_t* q = p + kScanBytes * s;
    a = _mm512_maskz_permutexvar_epi8(kKeep16, spread16, _mm512_loadu_si512(q));
    b = _mm256_maskz_permutexvar_epi8(kKeep8, spread8,
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 48)));
    // (The masked forms with every lane taken: the plain ones trip GCC's uninitialised-value
    // warning on their undefined source.)
    loA = _mm512_mask_min_epu32(loA, 0xFFFF, loA, a);
    hiA = _mm512_mask_max_epu32(hiA, 0xFFFF, hiA, a);
    loB = _mm256_min_epu32(loB, b);
    hiB = _mm256_max_epu32(hiB, b);
  }
  _mm512_storeu_si512(out.min.data(), loA);
  _mm512_storeu_si512(out.max.data(), hiA);
  _mm512_storeu_si512(out.last.data(), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.min.data() + 16), loB);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.max.data() + 16), hiB);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.last.data() + 16), b);
}

__attribute__((target("avx2"))) void summarizeVector(const uint8_t* block, int first, int count,
                                                     NodeSummary& out, bool wide) {
  const KeyLoader spread = MakeKeyLoader();
  const uint8_t* p = block + kScanBytes * first;
  if (wide)
    keyExtremesWide(p, count, out);
  else
    keyExtremes(p, count, out);
  const __m256i invalid = _mm256_set1_epi32(static_cast<int>(kInvalidKey));
  uint32_t simple = 0, twoClass = 0;
  __m256i lows[3], highs[3];
  for (int g = 0; g < 3; ++g) {
    lows[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out.min.data() + 8 * g));
    highs[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out.max.data() + 8 * g));
    const __m256i valid = _mm256_cmpgt_epi32(invalid, highs[g]);
    const __m256i one =
        _mm256_cmpeq_epi32(_mm256_srli_epi32(lows[g], 15), _mm256_srli_epi32(highs[g], 15));
    simple |=
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(valid, one))))
        << 8 * g;
    twoClass |= static_cast<uint32_t>(
                    _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(one, valid))))
                << 8 * g;
  }
  out.simple = simple;
  if (simple == kAllChannels) return;
  uint32_t handled = simple;

  // Channels whose valid readings span classes: when they fall into the lowest and the highest
  // class only (a channel moving between two gains), the largest key of the lowest class and
  // the smallest of the highest complete the summary.
  const __m256i ones = _mm256_set1_epi32(-1);
  for (int g = 0; g < 3; ++g) {
    if (!(twoClass >> 8 * g & 0xFF)) continue;
    const __m256i classA = _mm256_srli_epi32(lows[g], 15), classB = _mm256_srli_epi32(highs[g], 15);
    __m256i maxA = _mm256_setzero_si256(), minB = ones, both = ones;
    for (int s = 0; s < count; ++s) {
      const __m256i v = keys8(p + kScanBytes * s + 24 * g, spread);
      const __m256i cls = _mm256_srli_epi32(v, 15);
      const __m256i inA = _mm256_cmpeq_epi32(cls, classA);
      const __m256i inB = _mm256_cmpeq_epi32(cls, classB);
      maxA = _mm256_max_epu32(maxA, _mm256_and_si256(v, inA));
      minB = _mm256_min_epu32(minB, _mm256_blendv_epi8(ones, v, inB));
      both = _mm256_and_si256(both, _mm256_or_si256(inA, inB));
    }
    alignas(32) uint32_t a[8], b[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), maxA);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), minB);
    const uint32_t inTwo =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(both))) & (twoClass >> 8 * g);
    for (int i = 0; i < 8; ++i) {
      if (!(inTwo >> i & 1)) continue;
      const int c = 8 * g + i;
      ChannelSummary& s = out.full[c];
      s.clear();
      s.widen(KeyClass(out.min[c]), static_cast<uint16_t>(out.min[c]), static_cast<uint16_t>(a[i]));
      s.widen(KeyClass(out.max[c]), static_cast<uint16_t>(b[i]), static_cast<uint16_t>(out.max[c]));
      s.lastAdc = static_cast<uint16_t>(out.last[c]);
      s.lastGain = static_cast<uint8_t>(out.last[c] >> 16);
    }
    handled |= inTwo << 8 * g;
  }
  // The rest (invalid readings, three classes or more): reading by reading.
  for (uint32_t rest = ~handled & kAllChannels; rest; rest &= rest - 1)
    summarizeChannel(block, first, count, __builtin_ctz(rest), out.full[__builtin_ctz(rest)]);
}

#endif

}  // namespace

ChannelSummary NodeSummary::channel(int c) const {
  if (!isSimple(c)) return full[c];
  ChannelSummary s;
  s.widen(KeyClass(min[c]), static_cast<uint16_t>(min[c]), static_cast<uint16_t>(max[c]));
  s.lastAdc = static_cast<uint16_t>(last[c]);
  s.lastGain = static_cast<uint8_t>(last[c] >> 16);
  return s;
}

void NodeSummary::assign(const NodeSummary& from) {
  simple = from.simple;
  min = from.min;
  max = from.max;
  last = from.last;
  for (uint32_t rest = ~simple & kAllChannels; rest; rest &= rest - 1) {
    const int c = __builtin_ctz(rest);
    full[c] = from.full[c];
  }
}

#if ZERIN_KEY_VECTORS
namespace {

// Bit c: keys a[c] and b[c] are of one class.
__attribute__((target("avx2"))) uint32_t sameClasses(const uint32_t* a, const uint32_t* b) {
  uint32_t same = 0;
  for (int g = 0; g < 3; ++g) {
    const __m256i x =
        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * g)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 8 * g)));
    const __m256i eq = _mm256_cmpeq_epi32(_mm256_srli_epi32(x, 15), _mm256_setzero_si256());
    same |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(eq))) << 8 * g;
  }
  return same;
}

__attribute__((target("avx2"))) void combineKeys(NodeSummary& a, const NodeSummary& b) {
  for (int g = 0; g < 3; ++g) {
    auto* mn = reinterpret_cast<__m256i*>(a.min.data() + 8 * g);
    auto* mx = reinterpret_cast<__m256i*>(a.max.data() + 8 * g);
    auto* last = reinterpret_cast<__m256i*>(a.last.data() + 8 * g);
    const auto* bmn = reinterpret_cast<const __m256i*>(b.min.data() + 8 * g);
    const auto* bmx = reinterpret_cast<const __m256i*>(b.max.data() + 8 * g);
    const auto* blast = reinterpret_cast<const __m256i*>(b.last.data() + 8 * g);
    _mm256_storeu_si256(mn, _mm256_min_epu32(_mm256_loadu_si256(mn), _mm256_loadu_si256(bmn)));
    _mm256_storeu_si256(mx, _mm256_max_epu32(_mm256_loadu_si256(mx), _mm256_loadu_si256(bmx)));
    _mm256_storeu_si256(last, _mm256_loadu_si256(blast));
  }
}

}  // namespace
#endif

void NodeSummary::append(const NodeSummary& next) {
  // Channels simple on both sides and in the same class combine their keys; the others their
  // summaries (taken before the keys change).
  uint32_t same = 0;
#if ZERIN_KEY_VECTORS
  const bool vectors = vectorsAvailable();
  if (vectors) same = sameClasses(min.data(), next.min.data());
#else
  const bool vectors = false;
#endif
  if (!vectors)
    for (int c = 0; c < 24; ++c)
      same |= static_cast<uint32_t>(((min[c] ^ next.min[c]) >> 15) == 0) << c;
  const uint32_t keys = simple & next.simple & same;
  for (uint32_t rest = ~keys & kAllChannels; rest; rest &= rest - 1) {
    const int c = __builtin_ctz(rest);
    if (isSimple(c)) full[c] = channel(c);
    if (next.isSimple(c))
      full[c].append(next.channel(c));
    else
      full[c].append(next.full[c]);
  }
  simple = keys;
#if ZERIN_KEY_VECTORS
  if (vectors) {
    combineKeys(*this, next);
    return;
  }
#endif
  for (int c = 0; c < 24; ++c) {
    min[c] = std::min(min[c], next.min[c]);
    max[c] = std::max(max[c], next.max[c]);
    last[c] = next.last[c];
  }
}

void SummarizeBlock(const uint8_t* block, int first, int count, NodeSummary& out,
                    SummaryMethod method) {
#if ZERIN_KEY_VECTORS
  if (method != SummaryMethod::Scalar && vectorsAvailable()) {
    summarizeVector(block, first, count, out, method == SummaryMethod::Fastest && wideAvailable());
    return;
  }
#else
  (void)method;
#endif
  summarizeScalar(block, first, count, out);
}

void SummarizeScansPlain(const uint8_t* block, int first, int count, BlockSummary& out) {
  for (int c = 0; c < 24; ++c) summarizeChannel(block, first, count, c, out[c]);
}

void SummarizeScans(const uint8_t* block, int first, int count, BlockSummary& out) {
  NodeSummary node;
  SummarizeBlock(block, first, count, node);
  for (int c = 0; c < 24; ++c) out[c] = node.channel(c);
}

}  // namespace zerin
