// The input/output failure of data and settings files. It carries the text shown to the operator
// and the operating system's error code.
#pragma once

#include <stdexcept>
#include <string>

namespace zerin {

// The code of a read or close on a file that is not open.
inline constexpr int kFileNotOpen = 103;

class FileError : public std::runtime_error {
 public:
  FileError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Builds the failure of `action` ("Cannot write", ...) on `fileName` with the error `code` (errno).
FileError fileErrorFor(const std::string& action, const std::string& fileName, int code);

}  // namespace zerin
