#include "storage/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "storage/file_error.h"
#include "storage/file_io.h"

namespace zerin {

namespace {

int lastErrorCode() { return errno != 0 ? errno : EIO; }

// Creates a new temporary file beside `path` (created with the usual permissions, as a plain
// new file would be). Returns the descriptor and sets `tempName`, or -1.
int createTemporary(const std::string& path, std::string& tempName) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = io::Open(tempName, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes, syncs and closes `fd`; returns 0 or the first error code.
int writeSyncClose(int fd, std::string_view bytes) {
  int err = io::WriteAll(fd, bytes.data(), bytes.size());
  if (err == 0 && io::Sync(fd) != 0) err = errno;
  if (io::Close(fd) != 0 && err == 0) err = errno;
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
  if (err == 0 && io::Rename(tempName, path) != 0) err = errno;
  if (err != 0) {
    ::unlink(tempName.c_str());
    throw fileErrorFor("Cannot write file", path, err);
  }
  // Make the rename itself durable.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (const int dirFd = io::Open(folder, O_RDONLY | O_DIRECTORY); dirFd >= 0) {
    io::Sync(dirFd);
    io::Close(dirFd);
  }
}

}  // namespace zerin
