#include "storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "storage/file_io.h"
#include "storage/workbook_error.h"

namespace zerin {

namespace {

namespace fs = std::filesystem;

std::atomic<unsigned> tempCounter{0};

// Writes all of `size` bytes (or zeros when data is null); false with errno set on failure.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  static const uint8_t zeros[65536] = {};
  while (size > 0) {
    const size_t chunk = data ? size : std::min(size, sizeof zeros);
    if (const int error = io::WriteAll(fd, data ? data : zeros, chunk); error != 0) {
      errno = error;
      return false;
    }
    size -= chunk;
    if (data) data += chunk;
  }
  return true;
}

// Creates a new temporary file beside `target`; returns its descriptor or -1 (errno set).
int CreateTemp(const fs::path& target, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A short name of its own, not derived from the target's: a target whose name is near the
    // file system's limit must still have room for its temporary file.
    std::string name = ".zerin-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(tempCounter.fetch_add(1));
    name += ".tmp";
    const fs::path temp = target.parent_path() / name;
    const int fd = io::Open(temp.string(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      tempPath = temp.string();
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void SyncFolder(const fs::path& folder) {
  const int fd =
      io::Open(folder.empty() ? std::string(".") : folder.string(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  io::Sync(fd);  // best effort: the rename has happened either way
  io::Close(fd);
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::span<const FilePiece> pieces,
                           const std::string& what) {
  if (path.empty()) throw WorkbookError("No file name was given for " + what + ".");
  const fs::path target(path);
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;

  const auto fail = [&](int code) {
    std::string text = "Cannot write ";
    text += what;
    text += " \"";
    text += path;
    text += "\": ";
    text += std::strerror(code);
    text += ".";
    if (existed) text += " The file keeps its previous content.";
    throw WorkbookError(text);
  };

  std::string tempPath;
  const int fd = CreateTemp(target, tempPath);
  if (fd < 0) fail(errno);
  // Keep the permissions of the file being replaced.
  if (existed && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  int error = 0;
  for (const FilePiece& p : pieces) {
    if (!WriteAll(fd, p.data, p.size)) {
      error = errno;
      break;
    }
  }
  if (error == 0 && io::Sync(fd) != 0) error = errno;
  if (io::Close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && io::Rename(tempPath, path) != 0) error = errno;
  if (error != 0) {
    ::unlink(tempPath.c_str());
    fail(error);
  }
  SyncFolder(target.parent_path());
}

bool ReplaceTextFile(const std::string& path, const std::string& text, const std::string& what,
                     std::string& error) {
  const FilePiece piece{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  try {
    ReplaceFileAtomically(path, std::span<const FilePiece>(&piece, 1), what);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace zerin
