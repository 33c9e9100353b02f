#include "bulk/index_format.h"

#include "bulk/bulk_file.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZERIN_NODE_VECTORS 1
#endif

namespace zerin::index_format {

bool Layout::make(long long blocks) {
  if (blocks < 1 || blocks > (1ll << 40)) return false;
  nodes = {blocks};
  while (nodes.back() > 1) nodes.push_back((nodes.back() + kFanOut - 1) / kFanOut);
  size_t body = 0;
  sections.clear();
  for (size_t l = 0; l < nodes.size(); ++l) {
    sections.push_back(body);
    body += RoundUp(static_cast<size_t>(nodes[l]) * NodeBytes(static_cast<int>(l)), kPage);
  }
  pages = body / kPage;
  bodyAt = kPage;
  tableAt = bodyAt + body;
  total = tableAt + 8 * pages;
  return true;
}

uint64_t Mix(uint64_t h, uint64_t w) {
  h ^= w * 0x9E3779B97F4A7C15ull;
  h = (h << 31 | h >> 33) * 0xC2B2AE3D27D4EB4Full;
  return h;
}

// Four independent lanes over 32-byte steps (one multiplication per word), then mixed.
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h) {
  uint64_t lane[4] = {h, h ^ 0x13198A2E03707344ull, h ^ 0xA4093822299F31D0ull,
                      h ^ 0x082EFA98EC4E6C89ull};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lane[k] = (lane[k] + w) * 0x9E3779B97F4A7C15ull;
      lane[k] ^= lane[k] >> 29;
    }
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    lane[0] = Mix(lane[0], w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  h = Mix(Mix(Mix(Mix(lane[0], lane[1]), lane[2]), lane[3]), tail);
  return Mix(h, n);
}

void EncodeLevel0(uint8_t* p, const ChannelSummary& s) {
  int cls[2] = {-1, -1};
  int found = 0;
  for (uint32_t bits = s.classes; bits; bits &= bits - 1) ++found;
  uint32_t bits = s.classes;
  for (int i = 0; i < 2 && bits; ++i, bits &= bits - 1) cls[i] = __builtin_ctz(bits);
  std::memset(p, 0, kLevel0Channel);
  for (int i = 0; i < 2; ++i) {
    if (cls[i] < 0) continue;
    Put<uint16_t>(p + 4 * i, s.min[cls[i]]);
    Put<uint16_t>(p + 4 * i + 2, s.max[cls[i]]);
  }
  Put<uint16_t>(p + 8, s.lastAdc);
  p[10] = found > 2 || s.invalid > kScansPerBlock ? kMixed
          : cls[0] < 0                            ? kNoReading
                                                  : static_cast<uint8_t>(cls[0]);
  p[11] = cls[1] < 0 ? kNoReading : static_cast<uint8_t>(cls[1]);
  // The class of the last valid reading: its gain and half.
  const bool lastB = s.hasValid() && cls[1] >= 0 && cls[1] == (s.lastGain | (s.lastAdc >> 15) << 3);
  p[12] = static_cast<uint8_t>((s.invalid & 0x3F) | (lastB ? 0x40 : 0) | (s.lead ? 0x80 : 0));
}

void EncodeUpper(uint8_t* p, const ChannelSummary& s) {
  std::memset(p, 0, kUpperChannel);
  std::memset(p, kNoReading, kUpperClasses);
  int found = 0;
  for (uint32_t bits = s.classes; bits; bits &= bits - 1) {
    const int k = __builtin_ctz(bits);
    if (found < kUpperClasses) {
      p[found] = static_cast<uint8_t>(k);
      Put<uint16_t>(p + 4 + 2 * found, s.min[k]);
      Put<uint16_t>(p + 12 + 2 * found, s.max[k]);
    }
    ++found;
  }
  if (found > kUpperClasses) p[0] = kMixed;
  Put<uint32_t>(p + 20, s.invalid);
  Put<uint16_t>(p + 24, s.lastAdc);
  p[26] = s.lastGain;
  p[27] = s.lead;
}

#if ZERIN_NODE_VECTORS
namespace {

bool wideAvailable() {
  static const bool available = __builtin_cpu_supports("avx512vbmi") &&
                                __builtin_cpu_supports("avx512vl") &&
                                __builtin_cpu_supports("avx512bw");
  return available;
}

// Where each byte of eight level-0 channel records (104 bytes) comes from, as one channel of
// one class (no invalid reading) has it: from A = the channels' smallest keys (bytes 0..31) and
// largest keys (32..63), or from B = their last keys (64..95) and classes (96..127); the bytes
// that are 0 or 0xFF are masked out of it.
struct Level0Layout {
  alignas(64) uint8_t index[128] = {};
  uint64_t take[2] = {};               // bit j: byte j comes from A or B
  alignas(64) uint8_t fill[128] = {};  // 0xFF where class B (none) is
  Level0Layout() {
    for (int j = 0; j < 104; ++j) {
      const int i = j / 13, b = j % 13;
      int from = -1;
      if (b < 2) from = 4 * i + b;                      // min
      if (b == 2 || b == 3) from = 32 + 4 * i + b - 2;  // max
      if (b == 8 || b == 9) from = 64 + 4 * i + b - 8;  // last
      if (b == 10) from = 96 + 4 * i;                   // class
      if (b == 11) fill[j] = kNoReading;
      if (from < 0) continue;
      index[j] = static_cast<uint8_t>(from);
      take[j / 64] |= 1ull << (j % 64);
    }
  }
};

// Level-0 records of all 24 channels taken as one-class channels (node + 4 .. node + 316).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void encodeSimpleLevel0(
    const NodeSummary& s, uint8_t* records) {
  static const Level0Layout layout;
  const __m512i index0 = _mm512_load_si512(layout.index);
  const __m512i index1 = _mm512_load_si512(layout.index + 64);
  const __m512i fill0 = _mm512_load_si512(layout.fill);
  const __m512i fill1 = _mm512_load_si512(layout.fill + 64);
  for (int g = 0; g < 3; ++g) {
    const __m256i mn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.min.data() + 8 * g));
    const __m256i mx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.max.data() + 8 * g));
    const __m256i last =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.last.data() + 8 * g));
    // gain | ADC >= 32768 << 3
    const __m256i cls =
        _mm256_or_si256(_mm256_srli_epi32(mn, 16),
                        _mm256_and_si256(_mm256_srli_epi32(mn, 12), _mm256_set1_epi32(8)));
    // (The masked inserts: the plain ones trip GCC's uninitialised-value warning.)
    const __m512i zero = _mm512_setzero_si512();
    const __m512i a = _mm512_mask_inserti64x4(
        zero, 0xFF, _mm512_mask_inserti64x4(zero, 0xFF, zero, mn, 0), mx, 1);
    const __m512i b = _mm512_mask_inserti64x4(
        zero, 0xFF, _mm512_mask_inserti64x4(zero, 0xFF, zero, last, 0), cls, 1);
    const __m512i out0 =
        _mm512_or_si512(_mm512_maskz_permutex2var_epi8(layout.take[0], a, index0, b), fill0);
    const __m512i out1 =
        _mm512_or_si512(_mm512_maskz_permutex2var_epi8(layout.take[1], a, index1, b), fill1);
    uint8_t* p = records + 104 * g;
    _mm512_storeu_si512(p, out0);
    _mm512_mask_storeu_epi8(p + 64, (1ull << 40) - 1, out1);
  }
}

}  // namespace
#endif

void EncodeNode(int level, const uint8_t* stamp, const NodeSummary& s, uint8_t* node) {
  std::memcpy(node, stamp, 4);
#if ZERIN_NODE_VECTORS
  if (level == 0 && wideAvailable()) {
    encodeSimpleLevel0(s, node + 4);
    for (uint32_t rest = ~s.simple & kAllChannels; rest; rest &= rest - 1) {
      const int c = __builtin_ctz(rest);
      EncodeLevel0(node + 4 + kLevel0Channel * c, s.full[c]);
    }
    return;
  }
#endif
  const size_t size = level == 0 ? kLevel0Channel : kUpperChannel;
  for (int c = 0; c < 24; ++c) {
    uint8_t* p = node + 4 + size * c;
    if (!s.isSimple(c)) {
      if (level == 0)
        EncodeLevel0(p, s.full[c]);
      else
        EncodeUpper(p, s.full[c]);
      continue;
    }
    // One class, no invalid reading: what the encodings above make of such a summary.
    const uint64_t lo = s.min[c] & 0xFFFF, hi = s.max[c] & 0xFFFF, last = s.last[c] & 0xFFFF;
    const uint64_t cls = static_cast<uint64_t>(KeyClass(s.min[c]));
    if (level == 0) {
      // min, max, class B's min and max (none), last, class A, class B (none), count and flags;
      // written 16 bytes at a time where the next channel's bytes follow (and overwrite the
      // last three).
      const uint64_t w0 = lo | hi << 16, w1 = last | cls << 16 | uint64_t{kNoReading} << 24;
      Put<uint64_t>(p, w0);
      if (c + 1 < 24) {
        Put<uint64_t>(p + 8, w1);
      } else {
        Put<uint32_t>(p + 8, static_cast<uint32_t>(w1));
        p[12] = 0;
      }
    } else {
      // Classes (one), min, max, invalid count, last ADC value, its gain, lead.
      uint8_t bytes[kUpperChannel] = {};
      Put<uint32_t>(bytes, static_cast<uint32_t>(cls | 0xFFFFFF00u));
      Put<uint16_t>(bytes + 4, static_cast<uint16_t>(lo));
      Put<uint16_t>(bytes + 12, static_cast<uint16_t>(hi));
      Put<uint16_t>(bytes + 24, static_cast<uint16_t>(last));
      bytes[26] = static_cast<uint8_t>(s.last[c] >> 16);
      std::memcpy(p, bytes, kUpperChannel);
    }
  }
}

}  // namespace zerin::index_format
