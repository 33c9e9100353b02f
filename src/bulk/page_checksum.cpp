#include "bulk/page_checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zerin {

namespace {

constexpr uint32_t kPoly = 0x82F63B78u;  // CRC-32C, reflected

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? c >> 1 ^ kPoly : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kTable = makeTable();

inline uint32_t crcByte(uint32_t c, uint8_t b) { return c >> 8 ^ kTable[(c ^ b) & 0xFF]; }
inline uint32_t crcWord(uint32_t c, uint64_t w) {
  for (int k = 0; k < 8; ++k) c = crcByte(c, static_cast<uint8_t>(w >> 8 * k));
  return c;
}

inline uint64_t load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint64_t fold(const uint32_t (&c)[4], size_t bytes) {
  uint64_t h = (uint64_t{c[0]} << 32 | c[1]) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t{c[2]} << 32 | c[3]) + bytes;
  h *= 0xC2B2AE3D27D4EB4Full;
  return h ^ h >> 29;
}

// The words after the last whole group of four, and the bytes after the last word, go to the
// first stream.
uint64_t finish(uint32_t (&c)[4], const uint8_t* p, size_t done, size_t bytes) {
  for (; done + 8 <= bytes; done += 8) c[0] = crcWord(c[0], load(p + done));
  for (; done < bytes; ++done) c[0] = crcByte(c[0], p[done]);
  return fold(c, bytes);
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint64_t checksumHardware(const uint8_t* p, size_t bytes) {
  uint64_t c0 = 0xFFFFFFFF, c1 = 0xFFFFFFFF, c2 = 0xFFFFFFFF, c3 = 0xFFFFFFFF;
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    c0 = _mm_crc32_u64(c0, load(p + i));
    c1 = _mm_crc32_u64(c1, load(p + i + 8));
    c2 = _mm_crc32_u64(c2, load(p + i + 16));
    c3 = _mm_crc32_u64(c3, load(p + i + 24));
  }
  uint32_t c[4] = {static_cast<uint32_t>(c0), static_cast<uint32_t>(c1), static_cast<uint32_t>(c2),
                   static_cast<uint32_t>(c3)};
  return finish(c, p, i, bytes);
}
#endif

}  // namespace

uint64_t PageChecksumPlain(const uint8_t* p, size_t bytes) {
  uint32_t c[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    for (int k = 0; k < 4; ++k) c[k] = crcWord(c[k], load(p + i + 8 * k));
  return finish(c, p, i, bytes);
}

uint64_t PageChecksum(const uint8_t* p, size_t bytes) {
#if defined(__x86_64__)
  static const bool hardware = __builtin_cpu_supports("sse4.2");
  if (hardware) return checksumHardware(p, bytes);
#endif
  return PageChecksumPlain(p, bytes);
}

}  // namespace zerin
