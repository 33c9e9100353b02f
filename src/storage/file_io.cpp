#include "storage/file_io.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "storage/write_fault.h"

namespace zerin::io {

namespace {

struct Plan {
  std::mutex lock;
  uint64_t calls = 0;
  uint64_t failAt = 0;  // 0: none
  Fault fault = Fault::NoSpace;
  bool persistent = false;
  std::string only;
  FailedCall first;
  std::map<int, std::string> fdNames;
  std::map<const std::FILE*, std::string> fileNames;
};

Plan& plan() {
  static Plan p;
  return p;
}

// Quick test without the lock while no test has planned a failure.
std::atomic<bool> planned{false};

int CodeOf(Fault fault) {
  switch (fault) {
    case Fault::NoSpace:
      return ENOSPC;
    case Fault::Io:
      return EIO;
    case Fault::Access:
      return EACCES;
    case Fault::ShortWrite:
      break;
  }
  return ENOSPC;
}

// Counts the call; when it is to fail, returns the fault (and notes the first failure).
bool Failing(FileOp op, const std::string& path, Fault& fault) {
  if (!planned.load(std::memory_order_relaxed)) return false;
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  if (!p.only.empty() && (path.size() < p.only.size() ||
                          path.compare(path.size() - p.only.size(), p.only.size(), p.only) != 0))
    return false;
  ++p.calls;
  if (p.failAt == 0 || p.calls < p.failAt || (p.calls > p.failAt && !p.persistent)) return false;
  fault = p.fault;
  // A short write is a write's own failure; after it a disk stays full for the other calls.
  if (fault == Fault::ShortWrite && op != FileOp::Write) {
    if (p.calls == p.failAt) return false;
    fault = Fault::NoSpace;
  }
  if (!p.first.happened) p.first = {true, op, path};
  return true;
}

std::string NameOf(int fd) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  const auto it = p.fdNames.find(fd);
  return it == p.fdNames.end() ? std::string() : it->second;
}

std::string NameOf(const std::FILE* file) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  const auto it = p.fileNames.find(file);
  return it == p.fileNames.end() ? std::string() : it->second;
}

void Remember(int fd, const std::string& path) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.fdNames[fd] = path;
}

void Remember(const std::FILE* file, const std::string& path) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.fileNames[file] = path;
}

void Forget(int fd) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.fdNames.erase(fd);
}

void Forget(const std::FILE* file) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.fileNames.erase(file);
}

// How much of `size` bytes a write puts down now: all of them, a part (a short write, or the
// byte allowance running out), or none (-1, errno set).
ssize_t Allowed(FileOp op, const std::string& path, size_t size) {
  Fault fault{};
  if (Failing(op, path, fault)) {
    if (fault != Fault::ShortWrite || size < 2) {
      errno = CodeOf(fault);
      return -1;
    }
    return static_cast<ssize_t>(size / 2);
  }
  int error = 0;
  const size_t allowed = WriteAllowance(size, error);
  if (allowed == 0 && size > 0 && error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<ssize_t>(allowed);
}

}  // namespace

int Open(const std::string& path, int flags, mode_t mode) {
  Fault fault{};
  if (Failing(FileOp::Open, path, fault)) {
    errno = CodeOf(fault);
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd >= 0) Remember(fd, path);
  return fd;
}

ssize_t Write(int fd, const void* data, size_t size) {
  const ssize_t allowed = Allowed(FileOp::Write, NameOf(fd), size);
  if (allowed < 0) return -1;
  return ::write(fd, data, static_cast<size_t>(allowed));
}

ssize_t PWrite(int fd, const void* data, size_t size, off_t at) {
  const ssize_t allowed = Allowed(FileOp::Write, NameOf(fd), size);
  if (allowed < 0) return -1;
  return ::pwrite(fd, data, static_cast<size_t>(allowed), at);
}

int WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = Write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int PWriteAll(int fd, const void* data, size_t size, off_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = PWrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0) return ENOSPC;
    p += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int Sync(int fd) {
  Fault fault{};
  if (Failing(FileOp::Sync, NameOf(fd), fault)) {
    errno = CodeOf(fault);
    return -1;
  }
  return ::fsync(fd);
}

int Rename(const std::string& from, const std::string& to) {
  Fault fault{};
  if (Failing(FileOp::Rename, to, fault)) {
    errno = CodeOf(fault);
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

int Close(int fd) {
  Fault fault{};
  const bool fail = Failing(FileOp::Close, NameOf(fd), fault);
  Forget(fd);
  const int result = ::close(fd);
  if (fail) {
    errno = CodeOf(fault);
    return -1;
  }
  return result;
}

std::FILE* FOpen(const std::string& path, const char* mode) {
  Fault fault{};
  if (Failing(FileOp::Open, path, fault)) {
    errno = CodeOf(fault);
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f) Remember(f, path);
  return f;
}

size_t FWrite(const void* data, size_t size, std::FILE* file) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t allowed = Allowed(FileOp::Write, NameOf(file), size - done);
    if (allowed < 0) return done;
    const size_t n = std::fwrite(p + done, 1, static_cast<size_t>(allowed), file);
    done += n;
    if (n < static_cast<size_t>(allowed)) return done;
    if (done < size) {
      // The disk took only part: that part is on it, the rest is refused.
      std::fflush(file);
      errno = ENOSPC;
      return done;
    }
  }
  return done;
}

int FFlush(std::FILE* file) {
  Fault fault{};
  if (Failing(FileOp::Flush, NameOf(file), fault)) {
    __fpurge(file);  // what was buffered is lost, as on a failed write to the disk
    errno = CodeOf(fault);
    return EOF;
  }
  return std::fflush(file);
}

int FClose(std::FILE* file) {
  Fault fault{};
  const bool fail = Failing(FileOp::Close, NameOf(file), fault);
  Forget(file);
  if (fail) __fpurge(file);
  const int result = std::fclose(file);
  if (fail) {
    errno = CodeOf(fault);
    return EOF;
  }
  return result;
}

std::string CopyWhole(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  const std::string part = to + ".part";
  const int out = Open(part, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return std::strerror(error);
  }
  struct stat source {};
  if (::fstat(in, &source) == 0) ::fchmod(out, source.st_mode & 07777);
  std::vector<uint8_t> buffer(1 << 20);
  int error = 0;
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    copied += static_cast<uint64_t>(n);
    if ((error = WriteAll(out, buffer.data(), static_cast<size_t>(n))) != 0) break;
  }
  ::close(in);
  if (error == 0 && copied != static_cast<uint64_t>(source.st_size)) error = EIO;
  if (error == 0 && Sync(out) != 0) error = errno;
  if (Close(out) != 0 && error == 0) error = errno;
  if (error == 0 && Rename(part, to) != 0) error = errno;
  if (error != 0) {
    ::unlink(part.c_str());
    return std::strerror(error);
  }
  return {};
}

const char* OpName(FileOp op) {
  switch (op) {
    case FileOp::Open:
      return "open";
    case FileOp::Write:
      return "write";
    case FileOp::Flush:
      return "flush";
    case FileOp::Sync:
      return "sync";
    case FileOp::Rename:
      return "rename";
    case FileOp::Close:
      return "close";
  }
  return "?";
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::NoSpace:
      return "no space";
    case Fault::Io:
      return "I/O error";
    case Fault::Access:
      return "no access";
    case Fault::ShortWrite:
      return "short write";
  }
  return "?";
}

void FailCall(uint64_t k, Fault fault, bool persistent, const std::string& only) {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.only = only;
  p.calls = 0;
  p.failAt = k;
  p.fault = fault;
  p.persistent = persistent;
  p.first = {};
  planned = true;
}

void ClearFaults() {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  p.calls = 0;
  p.failAt = 0;
  p.only.clear();
  p.first = {};
  // Counting goes on (a walk counts the calls of a scenario before failing them).
  planned = true;
}

uint64_t Calls() {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.calls;
}

FailedCall FirstFailure() {
  Plan& p = plan();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.first;
}

}  // namespace zerin::io
