#include "store/spool_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace zerin {

std::string SpoolName(const std::string& first, int n) {
  if (n <= 1) return first;
  const std::string ending = ".spool";
  const std::string number = "-" + std::to_string(n);
  if (first.size() > ending.size() &&
      first.compare(first.size() - ending.size(), ending.size(), ending) == 0)
    return first.substr(0, first.size() - ending.size()) + number + ending;
  return first + number;
}

SpoolLock::SpoolLock(const std::string& spoolPath) {
  const int fd = ::open((spoolPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

SpoolLock::~SpoolLock() {
  if (fd_ >= 0) ::close(fd_);
}

SpoolLock::SpoolLock(SpoolLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SpoolLock& SpoolLock::operator=(SpoolLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace zerin
