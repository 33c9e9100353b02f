#include "bulk/index_format.h"

#include "bulk/bulk_file.h"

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

void EncodeNode(int level, const uint8_t* stamp, const NodeSummary& s, uint8_t* node) {
  std::memcpy(node, stamp, 4);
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
