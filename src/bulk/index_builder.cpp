#include "bulk/index_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bulk/bulk_file.h"
#include "bulk/bulk_index.h"
#include "bulk/index_format.h"
#include "bulk/page_checksum.h"
#include "storage/file_io.h"

namespace zerin {

using namespace index_format;

namespace {

constexpr size_t kBufferPages = 64;

bool writeAt(int fd, const uint8_t* p, size_t n, size_t at) {
  return io::PWriteAll(fd, p, n, static_cast<off_t>(at)) == 0;
}

// `n` bytes from offset 0 of `from` to offset `at` of `to`, through a buffer (and the file seam).
bool copyInto(int from, int to, size_t n, size_t at) {
  loff_t in = 0, out = static_cast<loff_t>(at);
  std::vector<uint8_t> buffer(std::min<size_t>(n, 1 << 20));
  while (n > 0) {
    const ssize_t r = ::pread(from, buffer.data(), std::min(n, buffer.size()), in);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !writeAt(to, buffer.data(), static_cast<size_t>(r), static_cast<size_t>(out)))
      return false;
    in += r;
    out += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A file for scratch data in the folder of `path`, gone once it is closed.
int scratchFile(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

}  // namespace

size_t BlockNodeBytes() { return NodeBytes(0); }

void EncodeBlockNode(const uint8_t* record, const NodeSummary& summary, uint8_t* node) {
  EncodeNode(0, record + kStampAt, summary, node);
}

bool BulkIndexBuilder::Writer::flush(bool all) {
  const size_t n = all ? RoundUp(used, kPage) : used / kPage * kPage;
  if (n == 0) return ok;
  std::memset(buffer.get() + used, 0, n - std::min(n, used));  // the last page's padding
  for (size_t i = 0; i < n; i += kPage) pageHashes.push_back(PageChecksum(buffer.get() + i, kPage));
  if (ok && fd < 0 && !scratch.empty()) {
    fd = scratchFile(scratch);
    ownsFd = fd >= 0;
  }
  ok = ok && fd >= 0 && writeAt(fd, buffer.get(), n, at + written);
  written += n;
  used -= std::min(n, used);
  std::memmove(buffer.get(), buffer.get() + n, used);
  return ok;
}

uint8_t* BulkIndexBuilder::Writer::next(size_t bytes) {
  if (!buffer) buffer.reset(new uint8_t[(kBufferPages + 16) * kPage]);
  if (used >= kBufferPages * kPage) flush(false);
  used += bytes;
  return buffer.get() + used - bytes;
}

BulkIndexBuilder::~BulkIndexBuilder() { abandon(); }

// The first page of level 0 that holds block `block`'s node.
size_t BulkIndexBuilder::pageOf(long long block) {
  return static_cast<size_t>(block) * NodeBytes(0) / kPage;
}

bool BulkIndexBuilder::begin(const std::string& bulkPath, std::string& error) {
  abandon();
  bulkPath_ = bulkPath;
  part_ = BulkIndexPath(bulkPath) + ".part";
  fd_ = io::Open(part_, O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  level0_.fd = fd_;
  level0_.at = kPage;
  node_.resize(NodeBytes(0));
  return true;
}

void BulkIndexBuilder::add(const uint8_t* record) {
  if (!active() || !ok_) return;
  if (!ReadStamp(record).plausible()) {
    ok_ = false;  // no index is written for such a file
    return;
  }
  SummarizeBlock(record, 0, kScansPerBlock, summary_);
  EncodeBlockNode(record, summary_, node_.data());
  add(node_.data(), summary_);
}

void BulkIndexBuilder::add(const uint8_t* node, const NodeSummary& summary) {
  if (!active() || !ok_) return;
  std::memcpy(level0_.next(NodeBytes(0)), node, NodeBytes(0));
  ok_ = level0_.ok;
  ++blocks_;
  const BulkStamp stamp{node[0], node[1], node[2], node[3]};
  gather(1, summary, stamp.seconds(), node);
}

bool BulkIndexBuilder::writeNodes(long long first, size_t count, uint8_t* nodes,
                                  uint64_t* hashes) const {
  if (!active() || first % static_cast<long long>(kPageBlocks) != 0 || count > kPageBlocks)
    return false;
  const size_t bytes = count * NodeBytes(0), pages = RoundUp(bytes, kPage) / kPage;
  std::memset(nodes + bytes, 0, pages * kPage - bytes);
  for (size_t i = 0; i < pages; ++i) hashes[i] = PageChecksum(nodes + i * kPage, kPage);
  return writeAt(fd_, nodes, pages * kPage, kPage + static_cast<size_t>(first) * NodeBytes(0));
}

void BulkIndexBuilder::addWritten(long long first, size_t count, const uint64_t* hashes,
                                  const BlockRun* runs) {
  if (!active() || !ok_) return;
  // Only at a page of level 0 that nothing was buffered for.
  if (first != blocks_ || level0_.used != 0 || level0_.written != pageOf(first) * kPage) {
    ok_ = false;
    return;
  }
  const size_t pages = RoundUp(count * NodeBytes(0), kPage) / kPage;
  level0_.pageHashes.insert(level0_.pageHashes.end(), hashes, hashes + pages);
  level0_.written += pages * kPage;
  for (size_t i = 0; i * kFanOut < count; ++i) {
    const BlockRun& run = runs[i];
    blocks_ += run.blocks;
    Level& l = level(1);
    l.sum.assign(run.summary);
    l.children = run.blocks;
    l.maxSeconds = run.maxSeconds;
    std::memcpy(l.maxStamp, run.maxStamp, 4);
    if (l.children == kFanOut) completeNode(1, INT_MAX);
  }
  if (blocks_ != first + static_cast<long long>(count)) ok_ = false;
}

BulkIndexBuilder::Level& BulkIndexBuilder::level(int level) {
  while (static_cast<int>(upper_.size()) < level) {
    Level& added = upper_.emplace_back();
    added.out.scratch = part_ + "." + std::to_string(upper_.size());
  }
  return upper_[static_cast<size_t>(level - 1)];
}

void BulkIndexBuilder::gather(int level, const NodeSummary& child, double seconds,
                              const uint8_t* stamp) {
  Level& l = this->level(level);
  if (l.children == 0)
    l.sum.assign(child);
  else
    l.sum.append(child);
  if (seconds > l.maxSeconds) {
    l.maxSeconds = seconds;
    std::memcpy(l.maxStamp, stamp, 4);
  }
  if (++l.children == kFanOut) completeNode(level, INT_MAX);
}

// The node level `level` has gathered is done: written, and gathered into the level above when
// there is one (`levels` of them in all).
void BulkIndexBuilder::completeNode(int level, int levels) {
  Level& l = upper_[static_cast<size_t>(level - 1)];
  EncodeNode(level, l.maxStamp, l.sum, l.out.next(NodeBytes(level)));
  ok_ = ok_ && l.out.ok;
  l.children = 0;
  const double seconds = l.maxSeconds;
  l.maxSeconds = -1;
  if (level + 1 < levels) gather(level + 1, l.sum, seconds, l.maxStamp);
}

// A level's section put at offset `at` of the index: straight from its buffer when it never
// outgrew it, otherwise copied from its scratch file.
bool BulkIndexBuilder::placeLevel(Level& level, size_t at) {
  Writer& w = level.out;
  if (w.fd < 0) {
    w.fd = fd_;
    w.at = at;
    w.scratch.clear();
    return w.flush(true);
  }
  return w.flush(true) && copyInto(w.fd, fd_, w.written, at);
}

bool BulkIndexBuilder::finish(std::string& error) {
  Layout layout;
  if (!active() || blocks_ == 0 || !layout.make(blocks_)) {
    error = "no block was written";
    abandon();
    return false;
  }
  const int levels = static_cast<int>(layout.nodes.size());
  errno = 0;
  bool ok = ok_ && upper_.size() + 1 >= static_cast<size_t>(levels);
  for (int l = 1; l < levels && ok; ++l)
    if (upper_[static_cast<size_t>(l - 1)].children > 0) completeNode(l, levels);
  ok = ok && ok_ && level0_.flush(true);
  std::vector<uint64_t> table = level0_.pageHashes;
  for (int l = 1; l < levels && ok; ++l) {
    Level& level = upper_[static_cast<size_t>(l - 1)];
    ok = placeLevel(level, layout.bodyAt + layout.sections[static_cast<size_t>(l)]);
    table.insert(table.end(), level.out.pageHashes.begin(), level.out.pageHashes.end());
  }
  // The bulk file as it is now: as many records as blocks were given, and its fingerprint.
  uint64_t fingerprint = 0, bulkSize = 0;
  ok = ok && table.size() == layout.pages && BulkFingerprint(bulkPath_, fingerprint, bulkSize) &&
       bulkSize == static_cast<uint64_t>(blocks_ + 1) * kBulkRecordBytes;
  const auto* tableBytes = reinterpret_cast<const uint8_t*>(table.data());
  ok = ok && writeAt(fd_, tableBytes, 8 * table.size(), layout.tableAt);
  uint8_t head[kHeaderBytes] = {};
  std::memcpy(head, kMagic, 8);
  Put<uint32_t>(head + kVersionAt, kVersion);
  Put<uint64_t>(head + kBulkSizeAt, bulkSize);
  Put<uint64_t>(head + kBlocksAt, static_cast<uint64_t>(blocks_));
  Put<uint32_t>(head + kLevelsAt, static_cast<uint32_t>(levels));
  Put<uint32_t>(head + kFlagsAt, kStampsPlausible);
  Put<uint64_t>(head + kFingerprintAt, fingerprint);
  Put<uint64_t>(head + kTableHashAt, HashBytes(tableBytes, 8 * table.size()));
  Put<uint64_t>(head + kHeaderHashAt, HashBytes(head, kHeaderHashAt));
  ok = ok && writeAt(fd_, head, kHeaderBytes, 0) &&
       ::ftruncate(fd_, static_cast<off_t>(layout.total)) == 0;
  // No flush to the disk: an index cut short by a crash fails its checks and is built again.
  ok = io::Close(fd_) == 0 && ok;
  fd_ = -1;
  ok = ok && io::Rename(part_, BulkIndexPath(bulkPath_)) == 0;
  if (!ok) {
    error = errno ? std::strerror(errno) : "the index does not match the bulk file";
    ::unlink(part_.c_str());
  }
  abandon();
  return ok;
}

void BulkIndexBuilder::abandon() {
  if (fd_ >= 0) {
    io::Close(fd_);
    ::unlink(part_.c_str());
  }
  fd_ = -1;
  for (Level& l : upper_)
    if (l.out.ownsFd) ::close(l.out.fd);
  upper_.clear();
  level0_ = Writer{};
  blocks_ = 0;
  ok_ = true;
}

}  // namespace zerin
