#include "run/line_file.h"

#include <cerrno>
#include <cstring>

#include "storage/file_io.h"

namespace zerin {

bool LineFile::Open(const std::string& path, const std::string& titles, std::string& error) {
  Close();
  failing_ = false;
  anyFailed_ = false;
  file_ = io::FOpen(path, "a");
  if (!file_) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  std::fseek(file_, 0, SEEK_END);
  if (std::ftell(file_) == 0) Append(titles);
  return true;
}

void LineFile::Append(const std::string& line) {
  if (!file_) return;
  const std::string text = line + "\n";
  errno = 0;
  const bool ok =
      io::FWrite(text.data(), text.size(), file_) == text.size() && io::FFlush(file_) == 0;
  Wrote(ok);
}

void LineFile::Close() {
  if (!file_) return;
  errno = 0;
  const bool ok = io::FClose(file_) == 0;
  file_ = nullptr;
  if (!ok) Wrote(false);
}

void LineFile::Wrote(bool ok) {
  if (ok) {
    failing_ = false;
    return;
  }
  anyFailed_ = true;
  if (failing_) return;
  failing_ = true;
  if (onError)
    onError("cannot write " + path_ + ": " + (errno ? std::strerror(errno) : "short write") +
            "; lines are missing from it until it can be written again");
}

}  // namespace zerin
