// Little-endian byte output for BIFF8 records: a growing buffer with record framing.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zerin {

// Most bytes a BIFF8 record body may hold.
inline constexpr size_t kBiffMaxRecordData = 8224;

class BiffBytes {
 public:
  std::vector<uint8_t> bytes;

  size_t size() const { return bytes.size(); }
  void reserve(size_t n) { bytes.reserve(n); }

  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    raw(b, 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    raw(b, 4);
  }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u32(static_cast<uint32_t>(bits));
    u32(static_cast<uint32_t>(bits >> 32));
  }
  void raw(const void* data, size_t n) {
    const size_t at = bytes.size();
    bytes.resize(at + n);
    std::memcpy(bytes.data() + at, data, n);
  }
  void zeros(size_t n) { bytes.resize(bytes.size() + n, 0); }

  // Writes a record header with a length to be filled in by endRecord; returns its position.
  size_t beginRecord(uint16_t type) {
    const size_t at = bytes.size();
    u16(type);
    u16(0);
    return at;
  }
  void endRecord(size_t at) {
    const size_t length = bytes.size() - at - 4;
    bytes[at + 2] = static_cast<uint8_t>(length);
    bytes[at + 3] = static_cast<uint8_t>(length >> 8);
  }
  // Little-endian stores into a caller's buffer (for records built on the stack).
  static void Le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  static void Le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void LeF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
  }

  void patchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

}  // namespace zerin
