#include "storage/file_error.h"

#include <cstring>

namespace zerin {

FileError fileErrorFor(const std::string& action, const std::string& fileName, int code) {
  const char* reason = code == kFileNotOpen ? "File not open" : std::strerror(code);
  return FileError(
      action + " " + fileName + ": " + reason + " (I/O error " + std::to_string(code) + ")", code);
}

}  // namespace zerin
