#include "storage/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "storage/file_error.h"

namespace zerin {

namespace {

int lastErrorCode() { return errno != 0 ? errno : EIO; }

// Creates a new temporary file beside `path` (created with the usual permissions, as a plain
// new file would be). Returns the descriptor and sets `tempName`, or -1.
int createTemporary(const std::string& path, std::string& tempName) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes, syncs and closes `fd`; returns 0 or the first error code.
int writeSyncClose(int fd, std::string_view bytes) {
  int err = 0;
  while (!bytes.empty() && err == 0) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
  const QString name = QString::fromStdString(path);
  if (!QFileInfo::exists(name)) return std::nullopt;
  QFile file(name);
  errno = 0;
  if (!file.open(QIODevice::ReadOnly)) {
    throw fileErrorFor("Cannot read file", path, lastErrorCode());
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw fileErrorFor("Cannot read file", path, lastErrorCode());
  }
  return bytes.toStdString();
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
  std::string tempName;
  const int fd = createTemporary(path, tempName);
  if (fd < 0) throw fileErrorFor("Cannot write file", path, lastErrorCode());
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep its permissions
  int err = writeSyncClose(fd, bytes);
  if (err == 0 && ::rename(tempName.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tempName.c_str());
    throw fileErrorFor("Cannot write file", path, err);
  }
  // Make the rename itself durable.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace zerin
