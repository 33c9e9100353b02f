#include "store/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zerin {

namespace {

int64_t fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n < 0 ? 0 : n;
}

// The length of the file up to and including its last line end.
int64_t wholeLinesSize(const std::string& path, int64_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  int64_t pos = size;
  char buf[4096];
  while (pos > 0) {
    const int64_t n = pos < static_cast<int64_t>(sizeof buf) ? pos : sizeof buf;
    std::fseek(f, static_cast<long>(pos - n), SEEK_SET);
    if (std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) break;
    for (int64_t i = n; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        std::fclose(f);
        return pos - n + i;
      }
    }
    pos -= n;
  }
  std::fclose(f);
  return 0;
}

}  // namespace

Spool::Spool(std::string path) : path_(std::move(path)), posPath_(path_ + ".pos") {
  const int64_t size = fileSize(path_);
  size_ = wholeLinesSize(path_, size);
  if (size_ != size && truncate(path_.c_str(), size_) != 0) size_ = size;
  {
    std::ifstream pos(posPath_);
    int64_t p = 0;
    if (pos >> p && p >= 0 && p <= size_) readPos_ = p;
  }
  // Count what waits, line by line from the front.
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return;
  std::fseek(f, static_cast<long>(readPos_), SEEK_SET);
  bool lineStart = true;
  int64_t at = readPos_;
  int c;
  while (at < size_ && (c = std::fgetc(f)) != EOF) {
    if (lineStart && c == 'S') ++waitingSamples_;
    lineStart = c == '\n';
    ++at;
  }
  std::fclose(f);
}

bool Spool::append(const std::vector<StoreRecord>& records, std::string& error,
                   const std::string& note) {
  if (records.empty()) return true;
  std::string text;
  if (!note.empty()) {
    text = "# ";
    AppendTabEscaped(text, note);
    text += '\n';
  }
  int64_t samples = 0;
  for (const StoreRecord& r : records) {
    text += encodeRecord(r);
    text += '\n';
    samples += isSample(r);
  }
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the spool " + path_ + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write the spool " + path_ + ": " + std::strerror(errno);
      // Leave no half line behind: the next append must start on a line of its own.
      if (ftruncate(fd, size_) != 0) {
      }
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A disk that cannot keep what was written (a full disk on some file systems says so only
  // here) leaves nothing behind either.
  if (fdatasync(fd) != 0 && errno != EINVAL) {
    error = "cannot write the spool " + path_ + ": " + std::strerror(errno);
    if (ftruncate(fd, size_) != 0) {
    }
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    error = "cannot write the spool " + path_ + ": " + std::strerror(errno);
    if (truncate(path_.c_str(), size_) != 0) {
    }
    return false;
  }
  size_ += static_cast<int64_t>(text.size());
  waitingSamples_ += samples;
  return true;
}

Spool::Chunk Spool::front(size_t maxRecords) {
  Chunk chunk;
  chunk.endPos = readPos_;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return chunk;
  std::fseek(f, static_cast<long>(readPos_), SEEK_SET);
  std::string line;
  int64_t at = readPos_;
  int c;
  while (chunk.records.size() < maxRecords && at < size_ && (c = std::fgetc(f)) != EOF) {
    ++at;
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    StoreRecord r;
    // A line that does not read back is skipped rather than blocking everything behind it.
    if (decodeRecord(line, r)) {
      chunk.samples += isSample(r);
      chunk.records.push_back(std::move(r));
    } else if (!line.empty() && line[0] == 'S') {
      ++chunk.samples;
    }
    chunk.endPos = at;
    line.clear();
  }
  std::fclose(f);
  return chunk;
}

void Spool::consumed(const Chunk& chunk) {
  readPos_ = chunk.endPos;
  waitingSamples_ -= chunk.samples;
  if (waitingSamples_ < 0) waitingSamples_ = 0;
  if (readPos_ >= size_) {
    std::remove(path_.c_str());
    std::remove(posPath_.c_str());
    size_ = readPos_ = waitingSamples_ = 0;
    return;
  }
  savePosition();
}

void Spool::savePosition() {
  const std::string tmp = posPath_ + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << readPos_ << '\n';
    if (!out) return;
  }
  std::rename(tmp.c_str(), posPath_.c_str());
}

}  // namespace zerin
