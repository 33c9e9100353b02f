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

#include "bulk/bulk_reader.h"
#include "bulk/page_checksum.h"
#include "bulk/record_prefetch.h"

namespace zerin {

namespace {

constexpr char kMagic[8] = {'Z', 'R', 'N', 'B', 'I', 'D', 'X', '1'};
constexpr uint32_t kVersion = 3;
constexpr size_t kHeaderBytes = 64;
constexpr size_t kPage = 4096;
constexpr size_t kLevel0Channel = 13;
constexpr size_t kUpperChannel = 28;
constexpr int kUpperClasses = 4;
constexpr uint8_t kMixed = 0xFE;
constexpr uint32_t kStampsPlausible = 1;

size_t nodeBytes(int level) { return 4 + 24 * (level == 0 ? kLevel0Channel : kUpperChannel); }
size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

uint64_t mix(uint64_t h, uint64_t w) {
  h ^= w * 0x9E3779B97F4A7C15ull;
  h = (h << 31 | h >> 33) * 0xC2B2AE3D27D4EB4Full;
  return h;
}
// Four independent lanes over 32-byte steps (one multiplication per word), then mixed.
uint64_t hashBytes(const uint8_t* p, size_t n, uint64_t h = 0x243F6A8885A308D3ull) {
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
    lane[0] = mix(lane[0], w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  h = mix(mix(mix(mix(lane[0], lane[1]), lane[2]), lane[3]), tail);
  return mix(h, n);
}

template <class T>
void put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
template <class T>
T get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The shape of an index of `blocks` blocks: nodes per level, section offsets, total size.
struct Layout {
  std::vector<long long> nodes;
  std::vector<size_t> sections;
  size_t pages = 0;
  size_t bodyAt = 0;
  size_t total = 0;
  bool make(long long blocks) {
    if (blocks < 1 || blocks > (1ll << 40)) return false;
    nodes = {blocks};
    while (nodes.back() > 1) nodes.push_back((nodes.back() + kIndexFanOut - 1) / kIndexFanOut);
    size_t body = 0;
    sections.clear();
    for (size_t l = 0; l < nodes.size(); ++l) {
      sections.push_back(body);
      body += roundUp(static_cast<size_t>(nodes[l]) * nodeBytes(static_cast<int>(l)), kPage);
    }
    pages = body / kPage;
    bodyAt = roundUp(kHeaderBytes + 8 * pages, kPage);
    total = bodyAt + body;
    return true;
  }
};

// Level 0, per channel: min and max of class A (bytes 0..3) and of class B (4..7), the last
// valid ADC value (8..9), class A (10: 0xFF none, 0xFE more than two), class B (11: 0xFF none),
// the invalid count (bits 0..5 of 12), bit 6: the last valid reading is class B's, bit 7: lead.
void encodeLevel0(uint8_t* p, const ChannelSummary& s) {
  int cls[2] = {-1, -1};
  int found = 0;
  for (uint32_t bits = s.classes; bits; bits &= bits - 1) ++found;
  uint32_t bits = s.classes;
  for (int i = 0; i < 2 && bits; ++i, bits &= bits - 1) cls[i] = __builtin_ctz(bits);
  std::memset(p, 0, kLevel0Channel);
  for (int i = 0; i < 2; ++i) {
    if (cls[i] < 0) continue;
    put<uint16_t>(p + 4 * i, s.min[cls[i]]);
    put<uint16_t>(p + 4 * i + 2, s.max[cls[i]]);
  }
  put<uint16_t>(p + 8, s.lastAdc);
  p[10] = found > 2 || s.invalid > kScansPerBlock ? kMixed
          : cls[0] < 0                            ? kNoReading
                                                  : static_cast<uint8_t>(cls[0]);
  p[11] = cls[1] < 0 ? kNoReading : static_cast<uint8_t>(cls[1]);
  // The class of the last valid reading: its gain and half.
  const bool lastB = s.hasValid() && cls[1] >= 0 && cls[1] == (s.lastGain | (s.lastAdc >> 15) << 3);
  p[12] = static_cast<uint8_t>((s.invalid & 0x3F) | (lastB ? 0x40 : 0) | (s.lead ? 0x80 : 0));
}

// Levels 1 and up, per channel: up to four classes (bytes 0..3: 0xFF none; byte 0 0xFE: more
// than four, the view then takes the level below), their min (4..11) and max (12..19), the
// invalid count (20..23), the last valid ADC value (24..25), its gain (26), the lead flag (27).
void encodeUpper(uint8_t* p, const ChannelSummary& s) {
  std::memset(p, 0, kUpperChannel);
  std::memset(p, kNoReading, kUpperClasses);
  int found = 0;
  for (uint32_t bits = s.classes; bits; bits &= bits - 1) {
    const int k = __builtin_ctz(bits);
    if (found < kUpperClasses) {
      p[found] = static_cast<uint8_t>(k);
      put<uint16_t>(p + 4 + 2 * found, s.min[k]);
      put<uint16_t>(p + 12 + 2 * found, s.max[k]);
    }
    ++found;
  }
  if (found > kUpperClasses) p[0] = kMixed;
  put<uint32_t>(p + 20, s.invalid);
  put<uint16_t>(p + 24, s.lastAdc);
  p[26] = s.lastGain;
  p[27] = s.lead;
}

// One level's nodes, written in order through a buffer of whole pages.
struct LevelWriter {
  int fd = -1;
  size_t at = 0;  // file offset of the section
  size_t written = 0;
  size_t firstPage = 0;  // body page of the section's start
  std::vector<uint8_t> buffer;
  std::vector<uint64_t>* pageHashes = nullptr;
  bool ok = true;

  void flush(bool all) {
    size_t n = all ? roundUp(buffer.size(), kPage) : buffer.size() / kPage * kPage;
    if (n == 0) return;
    buffer.resize(std::max(buffer.size(), n), 0);
    for (size_t i = 0; i < n; i += kPage)
      (*pageHashes)[firstPage + (written + i) / kPage] = PageChecksum(buffer.data() + i, kPage);
    size_t done = 0;
    while (ok && done < n) {
      const ssize_t r =
          ::pwrite(fd, buffer.data() + done, n - done, static_cast<off_t>(at + written + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) ok = false;
      done += r > 0 ? static_cast<size_t>(r) : 0;
    }
    written += n;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  uint8_t* next(size_t bytes) {
    if (buffer.size() >= 64 * kPage) flush(false);
    buffer.resize(buffer.size() + bytes);
    return buffer.data() + buffer.size() - bytes;
  }
};

// A node of a level above 0 being gathered from the level below.
struct Gathering {
  BlockSummary sum;
  int children = 0;
  double maxSeconds = -1;
  uint8_t maxStamp[4] = {};
};

}  // namespace

std::string BulkIndexPath(const std::string& bulkPath) { return bulkPath + kBulkIndexSuffix; }

bool BulkFingerprint(const std::string& bulkPath, uint64_t& fingerprint, uint64_t& size) {
  BulkFileReader file;
  std::string error;
  file.chunkRecords = 1;
  if (!file.open(bulkPath, error) || file.records() < 2) return false;
  size = file.fileSize();
  const long long blocks = static_cast<long long>(file.records()) - 1;
  uint64_t h = mix(mix(0x452821E638D01377ull, size), static_cast<uint64_t>(blocks));
  const uint8_t* head = file.record(0);
  if (!head) return false;
  h = hashBytes(head, 5, h);
  for (long long i = 0; i < 16; ++i) {
    const long long r = 1 + (blocks - 1) * i / 15;
    const uint8_t* rec = file.record(static_cast<size_t>(r));
    if (!rec) return false;
    h = hashBytes(rec, kBulkRecordBytes, h);
  }
  fingerprint = h;
  return true;
}

BulkIndexBuild BuildBulkIndex(const std::string& bulkPath,
                              const std::function<bool(long long, long long)>& progress) {
  BulkIndexBuild result;
  BulkFileReader file;
  if (!file.open(bulkPath, result.error)) {
    result.readError = true;
    return result;
  }
  Layout layout;
  if (file.records() < 2 || !layout.make(static_cast<long long>(file.records()) - 1)) {
    result.error = "it holds no data record";
    return result;
  }
  const std::string final = BulkIndexPath(bulkPath);
  const std::string part = final + ".part";
  const int fd = ::open(part.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    result.error = std::strerror(errno);
    // Without an index the stamps are still checked.
  }
  const int levels = static_cast<int>(layout.nodes.size());
  std::vector<uint64_t> pageHashes(layout.pages, 0);
  std::vector<LevelWriter> writers(static_cast<size_t>(levels));
  for (int l = 0; l < levels; ++l) {
    writers[l].fd = fd;
    writers[l].at = layout.bodyAt + layout.sections[l];
    writers[l].firstPage = layout.sections[l] / kPage;
    writers[l].pageHashes = &pageHashes;
  }
  std::vector<Gathering> gathering(static_cast<size_t>(levels));

  // A node of level l is done: written, and gathered into its parent.
  auto emitUpper = [&](auto&& self, int l) -> void {
    Gathering& g = gathering[l];
    uint8_t* p = writers[l].next(nodeBytes(l));
    std::memcpy(p, g.maxStamp, 4);
    for (int c = 0; c < 24; ++c) encodeUpper(p + 4 + kUpperChannel * c, g.sum[c]);
    if (l + 1 < levels) {
      Gathering& up = gathering[l + 1];
      for (int c = 0; c < 24; ++c) {
        if (up.children == 0) up.sum[c].clear();
        up.sum[c].append(g.sum[c]);
      }
      if (g.maxSeconds > up.maxSeconds) {
        up.maxSeconds = g.maxSeconds;
        std::memcpy(up.maxStamp, g.maxStamp, 4);
      }
      if (++up.children == kIndexFanOut) self(self, l + 1);
    }
    g.children = 0;
    g.maxSeconds = -1;
  };

  // Each chunk's blocks are summarised on the thread that read it; the levels are put together
  // here, in order. (The summaries outlive the reading ahead, which may still be at work when
  // this returns early.)
  std::vector<BlockSummary> summaries((RecordPrefetch::kSlots + 1) * RecordPrefetch::kChunkRecords);
  RecordPrefetch::Work summarize = [&summaries](size_t slot, const uint8_t* recs, size_t count) {
    for (size_t k = 0; k < count; ++k)
      SummarizeScans(recs + k * kBulkRecordBytes, 0, kScansPerBlock,
                     summaries[slot * RecordPrefetch::kChunkRecords + k]);
  };
  const size_t records = file.records();
  file.close();
  RecordPrefetch ahead;
  if (!ahead.start(bulkPath, 1, result.error, fd >= 0 ? summarize : nullptr)) {
    result.readError = true;
    if (fd >= 0) ::close(fd);
    ::unlink(part.c_str());
    return result;
  }
  const uint8_t* chunk = nullptr;
  size_t chunkAt = 0, chunkCount = 0, slot = 0;
  for (size_t r = 1; r < records; ++r) {
    if (r >= chunkAt + chunkCount) chunk = ahead.next(chunkAt, chunkCount, &slot);
    if (!chunk || r < chunkAt || r >= chunkAt + chunkCount) {
      result.error = ahead.error().empty() ? "the file is shorter than it was" : ahead.error();
      result.readError = true;
      if (fd >= 0) ::close(fd);
      ::unlink(part.c_str());
      return result;
    }
    const uint8_t* rec = chunk + (r - chunkAt) * kBulkRecordBytes;
    if (progress && r % 64 == 0 &&
        !progress(static_cast<long long>(r), static_cast<long long>(records))) {
      result.error = "cancelled";
      if (fd >= 0) ::close(fd);
      ::unlink(part.c_str());
      return result;
    }
    const BulkStamp stamp = ReadStamp(rec);
    if (result.stampsPlausible && !stamp.plausible()) {
      result.stampsPlausible = false;
      result.badRecord = static_cast<long long>(r);
      break;
    }
    if (fd < 0) continue;  // no index to write: the stamps only
    const BlockSummary& block = summaries[slot * RecordPrefetch::kChunkRecords + (r - chunkAt)];
    uint8_t* p = writers[0].next(nodeBytes(0));
    std::memcpy(p, rec + kStampAt, 4);
    for (int c = 0; c < 24; ++c) encodeLevel0(p + 4 + kLevel0Channel * c, block[c]);
    if (levels > 1) {
      Gathering& up = gathering[1];
      for (int c = 0; c < 24; ++c) {
        if (up.children == 0) up.sum[c].clear();
        up.sum[c].append(block[c]);
      }
      if (stamp.seconds() > up.maxSeconds) {
        up.maxSeconds = stamp.seconds();
        std::memcpy(up.maxStamp, rec + kStampAt, 4);
      }
      if (++up.children == kIndexFanOut) emitUpper(emitUpper, 1);
    }
  }
  if (fd < 0 || !result.stampsPlausible) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(part.c_str());
    }
    return result;
  }
  for (int l = 1; l < levels; ++l)
    if (gathering[l].children > 0) emitUpper(emitUpper, l);
  bool ok = true;
  for (LevelWriter& w : writers) {
    w.flush(true);
    ok = ok && w.ok;
  }

  uint64_t fingerprint = 0, bulkSize = 0;
  ok = ok && BulkFingerprint(bulkPath, fingerprint, bulkSize);
  std::vector<uint8_t> head(layout.bodyAt, 0);
  std::memcpy(head.data(), kMagic, 8);
  put<uint32_t>(head.data() + 8, kVersion);
  put<uint64_t>(head.data() + 16, bulkSize);
  put<uint64_t>(head.data() + 24, static_cast<uint64_t>(layout.nodes[0]));
  put<uint32_t>(head.data() + 32, static_cast<uint32_t>(levels));
  put<uint32_t>(head.data() + 36, kStampsPlausible);
  put<uint64_t>(head.data() + 40, fingerprint);
  std::memcpy(head.data() + kHeaderBytes, pageHashes.data(), 8 * pageHashes.size());
  put<uint64_t>(head.data() + 48, hashBytes(head.data() + kHeaderBytes, 8 * pageHashes.size()));
  put<uint64_t>(head.data() + 56, hashBytes(head.data(), 56));
  size_t done = 0;
  while (ok && done < head.size()) {
    const ssize_t r =
        ::pwrite(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ok = false;
    done += r > 0 ? static_cast<size_t>(r) : 0;
  }
  if (ok && ::ftruncate(fd, static_cast<off_t>(layout.total)) != 0) ok = false;
  // No flush to the disk: an index cut short by a crash fails its checks and is built again.
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(part.c_str(), final.c_str()) != 0) ok = false;
  if (!ok) {
    if (result.error.empty()) result.error = std::strerror(errno ? errno : EIO);
    ::unlink(part.c_str());
    return result;
  }
  result.written = true;
  return result;
}

void CopyBulkIndex(const std::string& from, const std::string& to) {
  std::error_code ec;
  const std::string source = BulkIndexPath(from), target = BulkIndexPath(to);
  const std::string part = target + ".part";
  if (!std::filesystem::exists(source, ec)) {
    std::filesystem::remove(target, ec);
    return;
  }
  // Copied after the bulk file, so the copy is not older than the file it describes.
  if (!std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing,
                                  ec) ||
      ec) {
    std::filesystem::remove(part, ec);
    std::filesystem::remove(target, ec);
    return;
  }
  std::filesystem::rename(part, target, ec);
  if (ec) std::filesystem::remove(part, ec);
}

bool SealBulkIndex(std::vector<uint8_t>& bytes) {
  Layout layout;
  if (bytes.size() < kHeaderBytes ||
      !layout.make(static_cast<long long>(get<uint64_t>(bytes.data() + 24))) ||
      layout.total != bytes.size())
    return false;
  for (size_t page = 0; page < layout.pages; ++page)
    put<uint64_t>(bytes.data() + kHeaderBytes + 8 * page,
                  PageChecksum(bytes.data() + layout.bodyAt + page * kPage, kPage));
  put<uint64_t>(bytes.data() + 48, hashBytes(bytes.data() + kHeaderBytes, 8 * layout.pages));
  put<uint64_t>(bytes.data() + 56, hashBytes(bytes.data(), 56));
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
  const auto ns = [](const timespec& t) { return t.tv_sec * 1000000000ll + t.tv_nsec; };
  uint8_t header[kHeaderBytes];
  Layout layout;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kPage) ||
      ns(st.st_mtim) < ns(bulkStat.st_mtim) || !readAt(fd, header, kHeaderBytes, 0) ||
      !layout.make(static_cast<long long>(get<uint64_t>(header + 24))) ||
      layout.total != static_cast<size_t>(st.st_size)) {
    ::close(fd);
    return false;
  }
  // The header and the page table are read whole; the body a few pages at a time as the nodes
  // are asked for (only what a view draws is read).
  head_.resize(kHeaderBytes + 8 * layout.pages);
  uint64_t fingerprint = 0, bulkSize = 0;
  if (!readAt(fd, head_.data(), head_.size(), 0) ||
      !BulkFingerprint(bulkPath, fingerprint, bulkSize) ||
      !adopt(head_.data(), static_cast<size_t>(st.st_size), bulkSize, fingerprint)) {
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
  if (!layout.make(static_cast<long long>(get<uint64_t>(data + 24))) || layout.total != size ||
      !adopt(data, size, bulkSize, fingerprint)) {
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

// `head`: the header and the page table (at least), of an index of `size` bytes.
bool BulkIndex::adopt(const uint8_t* head, size_t size, uint64_t bulkSize, uint64_t fingerprint) {
  if (std::memcmp(head, kMagic, 8) != 0) return false;
  if (get<uint64_t>(head + 56) != hashBytes(head, 56)) return false;
  if (get<uint32_t>(head + 8) != kVersion || get<uint64_t>(head + 16) != bulkSize ||
      get<uint64_t>(head + 40) != fingerprint || !(get<uint32_t>(head + 36) & kStampsPlausible))
    return false;
  const uint64_t blocks = get<uint64_t>(head + 24);
  if (bulkSize / kBulkRecordBytes != blocks + 1) return false;
  Layout layout;
  if (!layout.make(static_cast<long long>(blocks)) || layout.total != size ||
      get<uint32_t>(head + 32) != layout.nodes.size())
    return false;
  if (get<uint64_t>(head + 48) != hashBytes(head + kHeaderBytes, 8 * layout.pages)) return false;
  table_ = head + kHeaderBytes;
  size_ = size;
  blocks_ = static_cast<long long>(blocks);
  nodes_ = layout.nodes;
  sections_ = layout.sections;
  bodyAt_ = layout.bodyAt;
  damaged_ = false;
  return true;
}

bool BulkIndex::pageMatches(size_t page, const uint8_t* bytes) {
  if (PageChecksum(bytes, kPage) == get<uint64_t>(table_ + 8 * page)) return true;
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
  const size_t sectionEnd = (level + 1 < levels() ? sections_[level + 1] : size_ - bodyAt_) / kPage;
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
  const size_t at = sections_[level] + static_cast<size_t>(i) * nodeBytes(level);
  if (!data_) return fetch(level, at, nodeBytes(level));
  const size_t last = at + nodeBytes(level) - 1;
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
      out.widen(cls, get<uint16_t>(p + 4 * i), get<uint16_t>(p + 4 * i + 2));
      if (i == ((p[12] >> 6) & 1)) last = cls;
    }
    if (last >= 0) {
      out.lastAdc = get<uint16_t>(p + 8);
      out.lastGain = static_cast<uint8_t>(last & 7);
    }
    return Entry::Ok;
  }
  p += 4 + kUpperChannel * channel;
  if (p[0] == kMixed) return Entry::Mixed;
  for (int i = 0; i < kUpperClasses; ++i) {
    const uint8_t cls = p[i];
    if (cls >= kSummaryClasses) continue;
    out.widen(cls, get<uint16_t>(p + 4 + 2 * i), get<uint16_t>(p + 12 + 2 * i));
  }
  out.invalid = get<uint32_t>(p + 20);
  out.lastAdc = get<uint16_t>(p + 24);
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
