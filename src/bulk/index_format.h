// The bytes of the min/max index file (bulk_index.h describes what it holds), shared by the
// reader and the writer: the layout of an index of a given block count, the node encodings and
// the hashes of the header and the page table.
//
// File (little-endian): page 0 the 64-byte header (magic, version, the bulk file's size and
// block count, the level count, flags, a fingerprint of the bulk file's content, the hash of
// the page table and of the header itself); from page 1 the body, one section per level, each
// starting on a page boundary, level 0 first; after the body the page table, a checksum
// (page_checksum.h) per 4096-byte page of the body. Level 0 so starts at the same place
// whatever the length of the run, and can be written while the run is still being captured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bulk/block_summary.h"

namespace zerin::index_format {

inline constexpr char kMagic[8] = {'Z', 'R', 'N', 'B', 'I', 'D', 'X', '1'};
inline constexpr uint32_t kVersion = 4;
inline constexpr size_t kHeaderBytes = 64;
inline constexpr size_t kPage = 4096;
inline constexpr int kFanOut = 16;
inline constexpr size_t kLevel0Channel = 13;
inline constexpr size_t kUpperChannel = 28;
inline constexpr int kUpperClasses = 4;
inline constexpr uint8_t kMixed = 0xFE;
inline constexpr uint32_t kStampsPlausible = 1;

// Header fields (byte offsets).
inline constexpr size_t kVersionAt = 8, kBulkSizeAt = 16, kBlocksAt = 24, kLevelsAt = 32,
                        kFlagsAt = 36, kFingerprintAt = 40, kTableHashAt = 48, kHeaderHashAt = 56;

inline size_t NodeBytes(int level) {
  return 4 + 24 * (level == 0 ? kLevel0Channel : kUpperChannel);
}
inline size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

template <class T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The shape of an index of `blocks` blocks: nodes per level, where each level's section starts
// in the body, the body's pages, where the page table starts and the file's size.
struct Layout {
  std::vector<long long> nodes;
  std::vector<size_t> sections;  // body offsets
  size_t pages = 0;
  size_t bodyAt = kPage;
  size_t tableAt = 0;
  size_t total = 0;
  bool make(long long blocks);
};

uint64_t Mix(uint64_t h, uint64_t w);
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h = 0x243F6A8885A308D3ull);

// Level 0, per channel: min and max of class A (bytes 0..3) and of class B (4..7), the last
// valid ADC value (8..9), class A (10: 0xFF none, 0xFE more than two), class B (11: 0xFF none),
// the invalid count (bits 0..5 of 12), bit 6: the last valid reading is class B's, bit 7: lead.
void EncodeLevel0(uint8_t* p, const ChannelSummary& s);
// Levels 1 and up, per channel: up to four classes (bytes 0..3: 0xFF none; byte 0 0xFE: more
// than four, the view then takes the level below), their min (4..11) and max (12..19), the
// invalid count (20..23), the last valid ADC value (24..25), its gain (26), the lead flag (27).
void EncodeUpper(uint8_t* p, const ChannelSummary& s);
// A whole node: the stamp (4 bytes as in a record), then every channel of `s`.
void EncodeNode(int level, const uint8_t* stamp, const NodeSummary& s, uint8_t* node);

}  // namespace zerin::index_format
