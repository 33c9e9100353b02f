#include "bulk/bulk_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bulk/bulk_overview.h"
#include "bulk/bulk_reader.h"
#include "bulk/index_format.h"
#include "bulk/page_checksum.h"
#include "storage/file_io.h"

namespace zerin {

using namespace index_format;

std::string BulkIndexPath(const std::string& bulkPath) { return bulkPath + kBulkIndexSuffix; }

bool BulkFingerprint(const std::string& bulkPath, uint64_t& fingerprint, uint64_t& size) {
  BulkFileReader file;
  std::string error;
  file.chunkRecords = 1;
  if (!file.open(bulkPath, error) || file.records() < 2) return false;
  size = file.fileSize();
  const long long blocks = static_cast<long long>(file.records()) - 1;
  uint64_t h = Mix(Mix(0x452821E638D01377ull, size), static_cast<uint64_t>(blocks));
  const uint8_t* head = file.record(0);
  if (!head) return false;
  h = HashBytes(head, 5, h);
  for (long long i = 0; i < 16; ++i) {
    const long long r = 1 + (blocks - 1) * i / 15;
    const uint8_t* rec = file.record(static_cast<size_t>(r));
    if (!rec) return false;
    h = HashBytes(rec, kBulkRecordBytes, h);
  }
  fingerprint = h;
  return true;
}

void CopyBulkIndex(const std::string& from, const std::string& to) {
  std::error_code ec;
  const std::string source = BulkIndexPath(from), target = BulkIndexPath(to);
  if (!std::filesystem::exists(source, ec)) {
    std::filesystem::remove(target, ec);
    return;
  }
  // Copied after the bulk file, so the copy is not older than the file it describes. A copy
  // that fails leaves no index: the next view builds it again.
  if (!io::CopyWhole(source, target).empty()) std::filesystem::remove(target, ec);
}

bool SealBulkIndex(std::vector<uint8_t>& bytes) {
  Layout layout;
  if (bytes.size() < kHeaderBytes ||
      !layout.make(static_cast<long long>(Get<uint64_t>(bytes.data() + kBlocksAt))) ||
      layout.total != bytes.size())
    return false;
  uint8_t* table = bytes.data() + layout.tableAt;
  for (size_t page = 0; page < layout.pages; ++page)
    Put<uint64_t>(table + 8 * page,
                  PageChecksum(bytes.data() + layout.bodyAt + page * kPage, kPage));
  Put<uint64_t>(bytes.data() + kTableHashAt, HashBytes(table, 8 * layout.pages));
  Put<uint64_t>(bytes.data() + kHeaderHashAt, HashBytes(bytes.data(), kHeaderHashAt));
  return true;
}

BulkIndex::~BulkIndex() { close(); }

void BulkIndex::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  table_ = nullptr;
  head_.clear();
  head_.shrink_to_fit();
  windows_.clear();
  size_ = 0;
  nodes_.clear();
  sections_.clear();
  verified_.clear();
  damaged_ = false;
  blocks_ = 0;
}

bool BulkIndex::open(const std::string& bulkPath) {
  close();
  const std::string path = BulkIndexPath(bulkPath);
  struct stat bulkStat {};
  if (::stat(bulkPath.c_str(), &bulkStat) != 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // An index older than its bulk file describes an earlier content.
  uint8_t header[kHeaderBytes];
  Layout layout;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kPage) ||
      FileChangeNs(st) < FileChangeNs(bulkStat) || !readAt(fd, header, kHeaderBytes, 0) ||
      !layout.make(static_cast<long long>(Get<uint64_t>(header + kBlocksAt))) ||
      layout.total != static_cast<size_t>(st.st_size)) {
    ::close(fd);
    return false;
  }
  // The header and the page table are read whole; the body a few pages at a time as the nodes
  // are asked for (only what a view draws is read).
  head_.resize(kHeaderBytes + 8 * layout.pages);
  std::memcpy(head_.data(), header, kHeaderBytes);
  uint64_t fingerprint = 0, bulkSize = 0;
  if (!readAt(fd, head_.data() + kHeaderBytes, 8 * layout.pages, layout.tableAt) ||
      !BulkFingerprint(bulkPath, fingerprint, bulkSize) ||
      !adopt(head_.data(), head_.data() + kHeaderBytes, static_cast<size_t>(st.st_size), bulkSize,
             fingerprint)) {
    ::close(fd);
    close();
    return false;
  }
  fd_ = fd;
  windows_.resize(nodes_.size());
  return true;
}

bool BulkIndex::openBytes(const uint8_t* data, size_t size, uint64_t bulkSize,
                          uint64_t fingerprint) {
  close();
  if (size < kHeaderBytes) return false;
  Layout layout;
  if (!layout.make(static_cast<long long>(Get<uint64_t>(data + kBlocksAt))) ||
      layout.total != size || !adopt(data, data + layout.tableAt, size, bulkSize, fingerprint)) {
    close();
    return false;
  }
  data_ = data;
  verified_.assign((layout.pages + 63) / 64, 0);
  return true;
}

bool BulkIndex::readAt(int fd, uint8_t* to, size_t bytes, size_t at) {
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd, to + got, bytes - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// `header` and `table`: the header and the page table of an index of `size` bytes.
bool BulkIndex::adopt(const uint8_t* header, const uint8_t* table, size_t size, uint64_t bulkSize,
                      uint64_t fingerprint) {
  if (std::memcmp(header, kMagic, 8) != 0) return false;
  if (Get<uint64_t>(header + kHeaderHashAt) != HashBytes(header, kHeaderHashAt)) return false;
  if (Get<uint32_t>(header + kVersionAt) != kVersion ||
      Get<uint64_t>(header + kBulkSizeAt) != bulkSize ||
      Get<uint64_t>(header + kFingerprintAt) != fingerprint ||
      !(Get<uint32_t>(header + kFlagsAt) & kStampsPlausible))
    return false;
  const uint64_t blocks = Get<uint64_t>(header + kBlocksAt);
  if (bulkSize / kBulkRecordBytes != blocks + 1) return false;
  Layout layout;
  if (!layout.make(static_cast<long long>(blocks)) || layout.total != size ||
      Get<uint32_t>(header + kLevelsAt) != layout.nodes.size())
    return false;
  if (Get<uint64_t>(header + kTableHashAt) != HashBytes(table, 8 * layout.pages)) return false;
  table_ = table;
  size_ = size;
  blocks_ = static_cast<long long>(blocks);
  nodes_ = layout.nodes;
  sections_ = layout.sections;
  bodyAt_ = layout.bodyAt;
  bodyBytes_ = layout.tableAt - layout.bodyAt;
  damaged_ = false;
  return true;
}

bool BulkIndex::pageMatches(size_t page, const uint8_t* bytes) {
  if (PageChecksum(bytes, kPage) == Get<uint64_t>(table_ + 8 * page)) return true;
  damaged_ = true;
  return false;
}

bool BulkIndex::checkPage(size_t page) {
  uint64_t& bits = verified_[page / 64];
  const uint64_t bit = 1ull << (page % 64);
  if (bits & bit) return true;
  if (!pageMatches(page, data_ + bodyAt_ + page * kPage)) return false;
  bits |= bit;
  return true;
}

// Body bytes [at, at + bytes) of a level's section, read into that level's window: the pages
// that hold them (at least four: a bucket boundary's nodes on both sides), or more when the
// level is read front to back (twice as many each time the window moves on to the page after
// it, up to 16), each checked as it is read.
const uint8_t* BulkIndex::fetch(int level, size_t at, size_t bytes) {
  Window& w = windows_[level];
  const size_t first = at / kPage, last = (at + bytes - 1) / kPage;
  if (first >= w.first && last < w.first + w.pages) return w.bytes.data() + (at - w.first * kPage);
  constexpr size_t kMostPages = 16;
  w.run = first == w.first + w.pages ? std::min(w.run * 2, kMostPages) : 4;
  const size_t sectionEnd = (level + 1 < levels() ? sections_[level + 1] : bodyBytes_) / kPage;
  const size_t pages = std::min(std::max(w.run, last - first + 1), sectionEnd - first);
  w.bytes.resize(std::max(w.bytes.size(), kMostPages * kPage));
  w.pages = 0;
  if (pages > kMostPages || !readAt(fd_, w.bytes.data(), pages * kPage, bodyAt_ + first * kPage)) {
    damaged_ = true;
    return nullptr;
  }
  for (size_t k = 0; k < pages; ++k)
    if (!pageMatches(first + k, w.bytes.data() + k * kPage)) return nullptr;
  w.first = first;
  w.pages = pages;
  return w.bytes.data() + (at - first * kPage);
}

const uint8_t* BulkIndex::node(int level, long long i) {
  if (damaged_ || !isOpen() || level < 0 || level >= levels() || i < 0 || i >= nodes_[level])
    return nullptr;
  const size_t at = sections_[level] + static_cast<size_t>(i) * NodeBytes(level);
  if (!data_) return fetch(level, at, NodeBytes(level));
  const size_t last = at + NodeBytes(level) - 1;
  for (size_t page = at / kPage; page <= last / kPage; ++page)
    if (!checkPage(page)) return nullptr;
  return data_ + bodyAt_ + at;
}

BulkIndex::Entry BulkIndex::stampSeconds(int level, long long i, double& seconds) {
  const uint8_t* p = node(level, i);
  if (!p) return Entry::Damaged;
  seconds = BulkStamp{p[0], p[1], p[2], p[3]}.seconds();
  return Entry::Ok;
}

BulkIndex::Entry BulkIndex::summary(int level, long long i, int channel, ChannelSummary& out) {
  const uint8_t* p = node(level, i);
  if (!p || channel < 0 || channel >= 24) return Entry::Damaged;
  return decode(level, p, channel, out);
}

BulkIndex::Entry BulkIndex::summaries(int level, long long i, uint32_t channels, NodeSummary& out) {
  const uint8_t* p = node(level, i);
  if (!p) return Entry::Damaged;
  out.simple = 0;
  Entry entry = Entry::Ok;
  for (uint32_t rest = channels & kAllChannels; rest; rest &= rest - 1) {
    const int c = __builtin_ctz(rest);
    // One class and no invalid reading (as the writer puts it): the keys alone.
    if (level == 0) {
      const uint8_t* q = p + 4 + kLevel0Channel * c;
      if (q[10] < kSummaryClasses && q[11] == kNoReading && q[12] == 0) {
        const uint32_t gain = static_cast<uint32_t>(q[10] & 7) << 16;
        out.min[c] = gain | Get<uint16_t>(q);
        out.max[c] = gain | Get<uint16_t>(q + 2);
        out.last[c] = gain | Get<uint16_t>(q + 8);
        out.simple |= 1u << c;
        continue;
      }
    } else {
      const uint8_t* q = p + 4 + kUpperChannel * c;
      if (q[0] < kSummaryClasses && Get<uint32_t>(q) >> 8 == 0xFFFFFF &&
          Get<uint32_t>(q + 20) == 0 && q[26] == (q[0] & 7) && q[27] == 0) {
        const uint32_t gain = static_cast<uint32_t>(q[0] & 7) << 16;
        out.min[c] = gain | Get<uint16_t>(q + 4);
        out.max[c] = gain | Get<uint16_t>(q + 12);
        out.last[c] = gain | Get<uint16_t>(q + 24);
        out.simple |= 1u << c;
        continue;
      }
    }
    const Entry e = decode(level, p, c, out.full[c]);
    if (e == Entry::Damaged) return e;
    if (e == Entry::Mixed) entry = e;
  }
  return entry;
}

// Channel c of node `p` of a level.
BulkIndex::Entry BulkIndex::decode(int level, const uint8_t* p, int channel, ChannelSummary& out) {
  out.clear();
  if (level == 0) {
    p += 4 + kLevel0Channel * channel;
    if (p[10] == kMixed) return Entry::Mixed;
    out.invalid = p[12] & 0x3Fu;
    out.lead = p[12] >> 7;
    if (out.invalid > kScansPerBlock) {
      damaged_ = true;
      return Entry::Damaged;
    }
    int last = -1;
    for (int i = 0; i < 2; ++i) {
      const uint8_t cls = p[10 + i];
      if (cls >= kSummaryClasses) continue;
      out.widen(cls, Get<uint16_t>(p + 4 * i), Get<uint16_t>(p + 4 * i + 2));
      if (i == ((p[12] >> 6) & 1)) last = cls;
    }
    if (last >= 0) {
      out.lastAdc = Get<uint16_t>(p + 8);
      out.lastGain = static_cast<uint8_t>(last & 7);
    }
    return Entry::Ok;
  }
  p += 4 + kUpperChannel * channel;
  if (p[0] == kMixed) return Entry::Mixed;
  for (int i = 0; i < kUpperClasses; ++i) {
    const uint8_t cls = p[i];
    if (cls >= kSummaryClasses) continue;
    out.widen(cls, Get<uint16_t>(p + 4 + 2 * i), Get<uint16_t>(p + 12 + 2 * i));
  }
  out.invalid = Get<uint32_t>(p + 20);
  out.lastAdc = Get<uint16_t>(p + 24);
  out.lastGain = p[26] < 8 ? p[26] : kNoReading;
  out.lead = p[27] ? 1 : 0;
  // More invalid readings than the node holds readings: not an index this code wrote.
  long long span = 1;
  for (int l = 0; l < level; ++l) span *= kIndexFanOut;
  if (out.invalid > static_cast<uint64_t>(std::min(span, blocks_)) * kScansPerBlock) {
    damaged_ = true;
    return Entry::Damaged;
  }
  return Entry::Ok;
}

}  // namespace zerin
